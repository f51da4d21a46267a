// Writes the application's icon files into a folder: 32x32.png, 128x128.png,
// 256x256.png and icon.ico; or, given sizes, only those PNG files (the
// installed desktop icons use more sizes than the window does).
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>
#include <vector>

#include "icon/app_icon.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: icon_gen <output-folder> [size...]\n";
    return 2;
  }
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    int size = 0;
    const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), size);
    // The end check refuses trailing text such as "64px", which from_chars would read as 64. The
    // lower bound is needed too, because 0 and negative multiples would pass the remainder test.
    if (ec != std::errc() || end != arg.data() + arg.size() || size < mb::icon::kGridSize || size > 1024 ||
        size % mb::icon::kGridSize != 0) {
      std::cerr << "icon_gen: sizes are multiples of " << mb::icon::kGridSize << " up to 1024, not " << arg << "\n";
      return 2;
    }
    sizes.push_back(size);
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  // The error is not looked at here: without the folder the writes below fail, and the exit code
  // becomes 1.
  std::filesystem::create_directories(dir, ec);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
  };
  // Noted before the list is filled, since afterwards it no longer shows whether sizes were given.
  const bool window_set = sizes.empty();
  if (window_set) sizes.assign(std::begin(mb::icon::kSizes), std::end(mb::icon::kSizes));
  bool ok = true;
  for (int size : sizes) {
    // &= does not short-circuit, so one failed file does not stop the others from being written.
    ok &= write(std::to_string(size) + "x" + std::to_string(size) + ".png", mb::icon::render_png(size));
  }
  if (window_set) ok &= write("icon.ico", mb::icon::render_ico());
  if (!ok) {
    std::cerr << "icon_gen: cannot write into " << dir.string() << "\n";
    return 1;
  }
  return 0;
}
