/*
 * Obtains the service's token once and then checks requests against it. Load either makes a token
 * file or reads an existing one, and both ways leave the token in memory, where Accepts compares
 * it with what a request carries. Later changes to the file have no effect until Load runs again.
 */
#include "service/access_token.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::service {

namespace {

constexpr size_t kTokenBytes = 32;
constexpr size_t kLongestToken = 4096;

std::string SystemError(const std::string& path) { return path + ": " + std::strerror(errno); }

// Makes a new token file; it exists with its content, or not at all, when this returns.
bool MakeToken(const std::string& path, std::string* token, std::string* error) {
  unsigned char bytes[kTokenBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    *error = "no random bytes for the token";
    return false;
  }
  static const char kHex[] = "0123456789abcdef";
  token->clear();
  for (unsigned char b : bytes) {
    // Two digits for each byte, high half first: 0xa7 becomes "a7", so 32 bytes give 64
    // characters.
    token->push_back(kHex[b >> 4]);
    token->push_back(kHex[b & 15]);
  }
  std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  // O_EXCL guarantees a file created here with mode 0600, not one that already exists with other
  // permissions or a link to somewhere else.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = SystemError(temporary);
    return false;
  }
  std::string line = *token + "\n";
  // Synced before the rename, so the final name never stands for content that has not reached the
  // disk. A short write counts as a failure.
  bool written = ::write(fd, line.data(), line.size()) == ssize_t(line.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = SystemError(path);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ReadToken(const std::string& path, std::string* token, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = SystemError(path);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    *error = path + ": not a regular file";
    return false;
  }
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    *error = path + ": others than its owner may read it (chmod 600 " + path + ")";
    return false;
  }
  // One byte more than the longest token, so that a token of 4097 bytes is refused instead of
  // being cut to 4096.
  char buffer[kLongestToken + 1];
  ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (got < 0) {
    *error = SystemError(path);
    return false;
  }
  token->assign(buffer, size_t(got));
  while (!token->empty() && (token->back() == '\n' || token->back() == '\r')) token->pop_back();
  if (token->empty() || token->size() > kLongestToken ||
      token->find_first_of(" \t\r\n") != std::string::npos) {
    *error = path + ": expected one line holding the token (no spaces, at most 4096 bytes)";
    return false;
  }
  return true;
}

}  // namespace

bool AccessToken::Load(const std::string& data_dir, const std::string& file, std::string* error) {
  path_ = file.empty() ? data_dir + "/token" : file;
  // Only the default file is ever created; a missing file that the operator named is an error from
  // ReadToken.
  if (file.empty() && ::access(path_.c_str(), F_OK) != 0) {
    return MakeToken(path_, &token_, error);
  }
  return ReadToken(path_, &token_, error);
}

bool AccessToken::Accepts(std::string_view authorization) const {
  constexpr std::string_view kScheme = "Bearer ";
  std::string_view given = authorization.starts_with(kScheme)
                               ? authorization.substr(kScheme.size())
                               : std::string_view();
  // Digests of both, so that the comparison takes the same time whatever the lengths.
  unsigned char a[SHA256_DIGEST_LENGTH], b[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(given.data()), given.size(), a);
  SHA256(reinterpret_cast<const unsigned char*>(token_.data()), token_.size(), b);
  // Without a loaded token, a header that carries none would match as equal empty strings; the
  // second test refuses that.
  return CRYPTO_memcmp(a, b, sizeof a) == 0 && !token_.empty();
}

}  // namespace vantrel::service
