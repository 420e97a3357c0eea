// `vantrel serve`: the controller's host program on the network. It takes jobs over HTTP, keeps
// them in a durable queue, runs them one at a time on the device, and serves the operator's page.
#ifndef VANTREL_SERVICE_SERVICE_H_
#define VANTREL_SERVICE_SERVICE_H_

#include <cstddef>
#include <string>

#include "service/submission.h"

namespace vantrel::service {

struct ServiceOptions {
  std::string listen = "127.0.0.1:8040";  // HOST:PORT; port 0 takes any free port
  std::string data = "vantrel-data";      // database, token, previews, scratch folder
  std::string token_file;                 // empty: DATA/token, made at the first start
  std::string cert_file, key_file;        // both: HTTPS
  std::string www;                        // the page's folder; empty: the installed one
  bool release_queue = false;             // start with the queue released
  size_t max_body = size_t(64) << 20;     // bytes
  int threads = 320;                      // connections served at once (event clients too)
};

// The page's folder: PREFIX/share/vantrel/www when the running program is installed, else the
// source tree's.
std::string DefaultPageFolder();

// Runs until SIGINT, SIGTERM or SIGHUP (which the caller has blocked in every thread). Prints
// "vantrel serve: listening on URL" on standard output once it takes requests. Returns the
// exit status: 0 after a signal, 2 when it cannot start (with a message on standard error).
int RunService(const ServiceOptions& options, const PackageBuilder& build);

}  // namespace vantrel::service

#endif  // VANTREL_SERVICE_SERVICE_H_
