// The class server's TLS: OpenSSL through Beast's SSL stream.
#include "http/connection.hpp"

#include <boost/beast/ssl.hpp>

namespace lc::http {

namespace ssl = net::ssl;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One context serves all TLS connections, which get a reference to it, so it must outlive them.
// tls_server alone allows several protocol versions; use_tls narrows them.
struct TlsContext {
  ssl::context context{ssl::context::tls_server};
};

// Must stand before start_tls, whose StreamConnection<TlsStream> would otherwise instantiate the
// general template.
template <>
struct StreamTraits<TlsStream> {
  static constexpr bool encrypted = true;
  // A peer that hangs up without close_notify ends its connection like any other.
  static bool truncated(const beast::error_code& ec) { return ec == ssl::error::stream_truncated; }
  template <class Handler>
  static void async_handshake(TlsStream& stream, Handler&& handler) {
    stream.async_handshake(ssl::stream_base::server, std::forward<Handler>(handler));
  }
};

void Server::Impl::start_tls(tcp::socket socket) {
  std::make_shared<StreamConnection<TlsStream>>(shared_from_this(), std::move(socket), tls->context)->start();
}

// Fills a local context and stores it only when every step has succeeded, so a failed call leaves
// impl_->tls unchanged. A non-null tls is what makes accept choose start_tls.
Result<Done> Server::use_tls(const std::string& cert_file, const std::string& key_file) {
  auto tls = std::make_shared<TlsContext>();
  ssl::context& context = tls->context;
  boost::system::error_code ec;
  // Leaves TLS 1.2 and later; single_dh_use makes a fresh key for each Diffie-Hellman exchange.
  context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                          ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                      ec);
  if (ec) return fail("cannot set up TLS: " + ec.message());
  context.use_certificate_chain_file(cert_file, ec);
  if (ec) return fail("cannot read the TLS certificate " + cert_file + ": " + ec.message());
  context.use_private_key_file(key_file, ssl::context::pem, ec);
  if (ec) return fail("cannot read the TLS key " + key_file + ": " + ec.message());
  // Both files can load and still not match, such as an RSA certificate with an EC key.
  if (SSL_CTX_check_private_key(context.native_handle()) != 1)
    return fail("the TLS key " + key_file + " does not belong to the certificate " + cert_file);
  impl_->tls = std::move(tls);
  return Done{};
}

}  // namespace lc::http
