// Who may read and write which Mossbright document. Deny by default: every
// path and operation not named here is refused, and a caller who is not
// signed in may do nothing at all.
//
//   users/{uid}                    read: anyone; write: only uid
//   users/{uid}/sessions|tasks/*   read and write: only uid
//   users/{uid}/friends/{fid}      read and write: uid or fid (both sides of a
//                                  friendship are written in one batch); list: uid
//   usernames/{name}               read: anyone; create: only while free, for
//                                  oneself; delete: only the owner
//   rooms/{id}                     read, list: anyone; create: with ownerId = caller
//   rooms/{id}/members/{uid}       read: anyone; write, delete: only uid
//   rooms/{id}/messages/{mid}      read: anyone; create: with uid = caller
//   challenges/{id}                read, list: anyone; create: createdBy = caller
//                                  and participants = [caller]; update: only
//                                  the caller's own uid added to or removed
//                                  from participants; delete: the creator
//   challenges/{id}/progress/{uid} read: anyone; create, update: only uid
#pragma once

#include "security/access.hpp"

namespace lc::rules {

class ProductRules final : public security::AccessPolicy {
 public:
  bool allows(const security::Principal* who, const security::AccessRequest& request) const override;
};

}  // namespace lc::rules
