// The service's bearer token: made at the first start (32 random bytes as hex) in a file of
// mode 0600 in the data folder, or read from a file the operator gives. Compared in constant
// time; it is never logged.
#ifndef VANTREL_SERVICE_ACCESS_TOKEN_H_
#define VANTREL_SERVICE_ACCESS_TOKEN_H_

#include <string>
#include <string_view>

namespace vantrel::service {

class AccessToken {
 public:
  // Reads the token from `file`, or when `file` is empty from `data_dir`/token, making it
  // there first when there is none. A token file that others than its owner may read is
  // refused. False with *error set.
  bool Load(const std::string& data_dir, const std::string& file, std::string* error);

  // Whether an Authorization header value ("Bearer TOKEN") carries the token. Takes the same
  // time whatever it is given.
  bool Accepts(std::string_view authorization) const;

  const std::string& path() const { return path_; }

 private:
  std::string token_, path_;
};

}  // namespace vantrel::service

#endif  // VANTREL_SERVICE_ACCESS_TOKEN_H_
