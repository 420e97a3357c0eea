// The service's HTTP interface: the JSON API under /api/, the event stream, the metrics and
// the operator's page. Everything but the page's own files needs the bearer token.
#ifndef VANTREL_SERVICE_HTTP_API_H_
#define VANTREL_SERVICE_HTTP_API_H_

#include <map>
#include <memory>
#include <string>

#include "service/access_token.h"
#include "service/event_hub.h"
#include "service/job_queue.h"
#include "service/job_store.h"
#include "service/metrics.h"
#include "service/submission.h"

namespace httplib {
class Server;
}

namespace vantrel::service {

struct ApiContext {
  JobStore* store;
  JobQueue* queue;
  EventHub* events;
  const AccessToken* token;
  RequestMetrics* metrics;
  PackageBuilder build;
  std::string scratch;                       // where uploads are built
  std::map<std::string, std::string> page;  // the page's files by name ("index.html", ...)
};

// Registers every route on `server`. The routes use what the result holds: keep it, and
// `context`, until the server has stopped.
std::shared_ptr<void> InstallApi(httplib::Server* server, ApiContext* context);

// Reads the page's files from `folder`; false with *error set when one is missing.
bool LoadPage(const std::string& folder, std::map<std::string, std::string>* page,
              std::string* error);

}  // namespace vantrel::service

#endif  // VANTREL_SERVICE_HTTP_API_H_
