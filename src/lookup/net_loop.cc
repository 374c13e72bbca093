/*
 * Drives curl transfers and c-ares queries from the thread that calls RunNetLoop. Fetch, AskTxt
 * and AskAddresses put a Job in `waiting`; StartWaiting moves it to `running` when the limits
 * allow, and TakeRunning takes it out again before its `done` function gets the reply. An HTTP job
 * with a host name is resolved by c-ares first and then handed to curl with those addresses, and a
 * redirect goes back into the queue as a new Job. The Job's address is what both libraries hand
 * back to the callbacks, so a Job must stay alive and in place while it runs.
 */
#include "lookup/net_loop.h"

#include <ares.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <set>

#include "lookup/curl_library.h"
#include "platform/ip_text.h"

namespace lookup {
namespace {

// The curl deleters need the library loaded. unique_ptr does not call its deleter for a null
// pointer, so a loop whose library failed to load is destroyed without reaching LoadedCurl().
struct MultiDeleter {
  void operator()(CURLM* multi) const { LoadedCurl().multi_cleanup(multi); }
};
struct EasyDeleter {
  void operator()(CURL* easy) const { LoadedCurl().easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { LoadedCurl().slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { LoadedCurl().url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { LoadedCurl().free(text); }
};
struct ChannelDeleter {
  void operator()(ares_channeldata* channel) const { ares_destroy(channel); }
};
struct AddrinfoDeleter {
  void operator()(ares_addrinfo* info) const { ares_freeaddrinfo(info); }
};
struct AresDataDeleter {
  void operator()(void* data) const { ares_free_data(data); }
};

using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using Channel = std::unique_ptr<ares_channeldata, ChannelDeleter>;

constexpr char kDnsServer[] = "dns";
constexpr long kMaxRedirects = 5;
constexpr int kClassIn = 1;
constexpr int kTypeTxt = 16;

enum class JobKind : uint8_t { kHttp, kTxt, kAddresses };

struct Url {
  std::string scheme;
  std::string host;  // IPv6 without brackets
  std::string port;
};

bool ReadUrl(const std::string& text, Url& url) {
  std::string reason;
  if (Curl(reason) == nullptr) return false;
  std::unique_ptr<CURLU, UrlDeleter> handle(LoadedCurl().url());
  if (!handle || LoadedCurl().url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return false;
  auto part = [&](CURLUPart which, std::string& out, unsigned flags) {
    char* raw = nullptr;
    if (LoadedCurl().url_get(handle.get(), which, &raw, flags) != CURLUE_OK) return false;
    // curl allocated the text, so it has to be released with curl's free function.
    std::unique_ptr<char, CurlTextDeleter> owned(raw);
    out = raw;
    return true;
  };
  if (!part(CURLUPART_SCHEME, url.scheme, 0) || !part(CURLUPART_HOST, url.host, 0) ||
      !part(CURLUPART_PORT, url.port, CURLU_DEFAULT_PORT)) {
    return false;
  }
  if (url.scheme != "http" && url.scheme != "https") return false;
  // "[2001:db8::1]" becomes "2001:db8::1"; ServerOf puts the brackets back where a port follows.
  if (url.host.size() >= 2 && url.host.front() == '[')
    url.host = url.host.substr(1, url.host.size() - 2);
  return true;
}

}  // namespace

// One request from queue to reply. It is owned by `waiting` or `running`, and by a local variable
// while it changes hands. For HTTP it describes one hop: a redirect makes a new Job that takes
// over `http_done`.
struct Job {
  JobKind kind = JobKind::kHttp;
  std::string target;  // URL or DNS name
  std::string server;  // what the per-server limit counts
  Url url;
  std::function<void(HttpReply)> http_done;
  std::function<void(DnsReply)> dns_done;
  StillWanted wanted;
  NetLoop* loop = nullptr;
  Easy easy;
  // curl keeps a pointer to these lists and does not copy them, so they live as long as the
  // transfer.
  Slist headers;
  Slist resolve;
  std::string body;
  bool too_large = false;
  int redirects = 0;
  bool from_https = false;  // an earlier hop was https: no http after it
};

struct SocketWants {
  bool read = false;
  bool write = false;
};

struct NetLoop {
  NetOptions options;
  Multi multi;
  Channel channel;
  std::map<int, SocketWants> sockets;  // c-ares's sockets
  std::deque<std::unique_ptr<Job>> waiting;
  // Keyed by the Job's address, since that is all a library callback gives to find its owner by.
  std::map<Job*, std::unique_ptr<Job>> running;
  // Running jobs per server, without entries for idle ones. DNS jobs share one key.
  std::map<std::string, int> per_server;
  // Totals for the loop's life: a success in between does not set a count back.
  std::map<std::string, int> server_failures;  // timeouts and refusals
  std::set<std::string> given_up;
  bool dns_answered = false;
  int started = 0;
};

// The channel also goes first because closing its sockets calls SocketState, which changes
// loop->sockets. With a plain delete that map, declared after the channel, would be destroyed
// before it.
void NetLoopDeleter::operator()(NetLoop* loop) const {
  // c-ares calls what is still asked with ARES_EDESTRUCTION; the callbacks
  // ignore that, so the jobs may go afterwards.
  loop->channel.reset();
  // A handle has to leave the multi before it is cleaned up. Jobs still being resolved have no
  // handle yet.
  for (auto& [job, owned] : loop->running) {
    if (owned->easy) LoadedCurl().multi_remove_handle(loop->multi.get(), owned->easy.get());
  }
  loop->running.clear();
  delete loop;
}

namespace {

// Called by c-ares when its interest in a socket changes; both flags zero means it is done with
// the socket. The map kept here is what RunNetLoop waits on, so a stale entry would have it poll a
// closed descriptor.
void SocketState(void* data, ares_socket_t socket, int readable, int writable) {
  NetLoop* loop = static_cast<NetLoop*>(data);
  if (!readable && !writable) {
    loop->sockets.erase(socket);
    return;
  }
  loop->sockets[socket] = SocketWants{readable != 0, writable != 0};
}

// Ends a job's time in `running`, frees its slot and gives its ownership to the caller, so `job`
// dies with the returned pointer. The job must be in `running`: the lookup result is used
// unchecked, and a second call for the same job would be undefined behaviour.
std::unique_ptr<Job> TakeRunning(NetLoop& loop, Job* job) {
  auto found = loop.running.find(job);
  std::unique_ptr<Job> owned = std::move(found->second);
  loop.running.erase(found);
  if (--loop.per_server[owned->server] == 0) loop.per_server.erase(owned->server);
  return owned;
}

// A failure that says the server itself cannot be reached or does not
// answer, as against what one request asked.
bool IsServerFailure(NetFailure failure) {
  switch (failure) {
    case NetFailure::kCannotResolve:
    case NetFailure::kUnreachable:
    case NetFailure::kRefused:
    case NetFailure::kConnectTimeout:
    case NetFailure::kTimeout:
      return true;
    default:
      return false;
  }
}

// With failures_to_give_up at 2, a first timeout sets the count to 1 and a second to 2, which
// gives the server up; a host name without an address goes to 2 at once. Failures of a single
// request, such as an answer that is too large, do not count.
void CountFailure(NetLoop& loop, const std::string& server, NetFailure failure) {
  if (!IsServerFailure(failure)) return;
  int& count = loop.server_failures[server];
  // A name that does not resolve will not in this run either.
  count =
      failure == NetFailure::kCannotResolve ? loop.options.limits.failures_to_give_up : count + 1;
  if (count >= loop.options.limits.failures_to_give_up) loop.given_up.insert(server);
}

// Takes the job out of `running` before the callback, and calls the callback last, when the loop's
// books are in order. The handle leaves the multi here because the Job, and the handle with it, is
// destroyed on return.
void FinishHttp(NetLoop& loop, Job* job, HttpReply reply) {
  std::unique_ptr<Job> owned = TakeRunning(loop, job);
  if (owned->easy) LoadedCurl().multi_remove_handle(loop.multi.get(), owned->easy.get());
  CountFailure(loop, owned->server, reply.failure);
  reply.server = owned->server;
  reply.redirects = owned->redirects;
  owned->http_done(std::move(reply));
}

// Unlike FinishHttp it counts no failure, so DNS queries do not put their shared key among the
// given-up servers.
void FinishDns(NetLoop& loop, Job* job, DnsReply reply) {
  std::unique_ptr<Job> owned = TakeRunning(loop, job);
  owned->dns_done(std::move(reply));
}

NetFailure DnsFailure(int status) {
  switch (status) {
    case ARES_ENOTFOUND:
    case ARES_ENODATA:
    case ARES_ENONAME:
      return NetFailure::kNoSuchName;
    // With ARES_FLAG_NOCHECKRESP these are the server's answer for this
    // name, not the server's silence.
    case ARES_ESERVFAIL:
    case ARES_EREFUSED:
    case ARES_EFORMERR:
    case ARES_ENOTIMP:
    case ARES_EBADRESP:
      return NetFailure::kBadAnswer;
    case ARES_ETIMEOUT:
    case ARES_ECONNREFUSED:  // only a refused socket, with that flag
      return NetFailure::kDnsSilent;
    default:
      return NetFailure::kOther;
  }
}

// curl's write callback, called for each piece of a body as it comes in. Checking the running
// total also bounds an answer that announced no length, which CURLOPT_MAXFILESIZE_LARGE cannot
// refuse in advance. The flag set here lets HttpFailure tell this stop from other write errors.
size_t TakeBody(char* data, size_t size, size_t count, void* user) {
  Job* job = static_cast<Job*>(user);
  size_t bytes = size * count;
  if (job->body.size() + bytes > job->loop->options.limits.max_answer_bytes) {
    job->too_large = true;
    return 0;  // ends the transfer
  }
  job->body.append(data, bytes);
  return bytes;
}

// Builds the curl handle for one hop and adds it to the multi. `addresses` is empty when the URL's
// host is itself an address; otherwise they are pinned through CURLOPT_RESOLVE, so curl makes no
// lookup of its own.
bool SetUpEasy(NetLoop& loop, Job& job, const std::vector<std::string>& addresses) {
  job.easy.reset(LoadedCurl().easy_init());
  if (!job.easy) return false;
  CURL* easy = job.easy.get();
  const NetLimits& limits = loop.options.limits;
  job.headers.reset(LoadedCurl().slist_append(nullptr, "Accept: application/rdap+json"));
  if (!addresses.empty()) {
    // The name was resolved by c-ares (with the configured DNS server).
    std::string entry = job.url.host + ":" + job.url.port + ":";
    for (size_t i = 0; i < addresses.size(); ++i) {
      bool v6 = addresses[i].find(':') != std::string::npos;
      entry += (i > 0 ? "," : "") + (v6 ? "[" + addresses[i] + "]" : addresses[i]);
    }
    job.resolve.reset(LoadedCurl().slist_append(nullptr, entry.c_str()));
  }
  // easy_setopt takes variable arguments, so the compiler converts nothing: number options must be
  // passed as long (0L, 1L) and the _LARGE one as curl_off_t, or curl reads a wrong value.
  bool ok =
      LoadedCurl().easy_setopt(easy, CURLOPT_URL, job.target.c_str()) == CURLE_OK &&
      LoadedCurl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      // Redirects are followed here, one request a hop, so that each
      // target is resolved through the configured DNS server.
      LoadedCurl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      LoadedCurl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms) ==
          CURLE_OK &&
      LoadedCurl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, limits.answer_timeout_ms) == CURLE_OK &&
      LoadedCurl().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(limits.max_answer_bytes)) == CURLE_OK &&
      LoadedCurl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      LoadedCurl().easy_setopt(easy, CURLOPT_HTTPHEADER, job.headers.get()) == CURLE_OK &&
      LoadedCurl().easy_setopt(easy, CURLOPT_USERAGENT, loop.options.user_agent.c_str()) ==
          CURLE_OK &&
      LoadedCurl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, TakeBody) == CURLE_OK &&
      LoadedCurl().easy_setopt(easy, CURLOPT_WRITEDATA, &job) == CURLE_OK &&
      LoadedCurl().easy_setopt(easy, CURLOPT_PRIVATE, &job) == CURLE_OK;
  if (ok && job.resolve)
    ok = LoadedCurl().easy_setopt(easy, CURLOPT_RESOLVE, job.resolve.get()) == CURLE_OK;
  // Adding comes last, so whenever this function returns false the handle is not in the multi.
  return ok && LoadedCurl().multi_add_handle(loop.multi.get(), easy) == CURLM_OK;
}

void StartTransfer(NetLoop& loop, Job* job, const std::vector<std::string>& addresses) {
  if (!SetUpEasy(loop, *job, addresses)) {
    // Dropped before FinishHttp, which would otherwise remove a handle from the multi that was not
    // added to it.
    job->easy.reset();
    HttpReply reply;
    reply.failure = NetFailure::kOther;
    FinishHttp(loop, job, std::move(reply));
  }
}

// Answer to ares_getaddrinfo for both kinds of job. An address job ends here with the list; an
// HTTP job ends here only on failure and otherwise goes on to its transfer, keeping the slot it
// already holds.
void HostResolved(void* data, int status, int, ares_addrinfo* result) {
  // Owned before the first return, so the result is freed on each path.
  std::unique_ptr<ares_addrinfo, AddrinfoDeleter> owned(result);
  if (status == ARES_EDESTRUCTION) return;
  Job* job = static_cast<Job*>(data);
  NetLoop& loop = *job->loop;
  DnsReply reply;
  if (status != ARES_SUCCESS) reply.failure = DnsFailure(status);
  if (reply.failure != NetFailure::kDnsSilent) loop.dns_answered = true;
  for (ares_addrinfo_node* node = result != nullptr ? result->nodes : nullptr; node != nullptr;
       node = node->ai_next) {
    std::string text = platform::SocketAddressText(node->ai_addr);
    analysis::IpAddress address;
    // Keeps the order c-ares gave and drops repeats.
    if (!text.empty() && analysis::ParseIpAddress(text, address) &&
        std::find(reply.addresses.begin(), reply.addresses.end(), address) ==
            reply.addresses.end()) {
      reply.addresses.push_back(address);
    }
  }
  // A successful answer without one readable address is treated like a missing name, so kNone
  // implies at least one address from here on.
  if (reply.failure == NetFailure::kNone && reply.addresses.empty())
    reply.failure = NetFailure::kNoSuchName;

  if (job->kind == JobKind::kAddresses) {
    FinishDns(loop, job, std::move(reply));
    return;
  }
  if (reply.failure != NetFailure::kNone) {
    HttpReply failed;
    // A missing name becomes the web server's failure, which CountFailure gives up on at once. A
    // silent DNS server or a bad answer is passed on as it is and does not count against the web
    // server.
    failed.failure =
        reply.failure == NetFailure::kNoSuchName ? NetFailure::kCannotResolve : reply.failure;
    FinishHttp(loop, job, std::move(failed));
    return;
  }
  std::vector<std::string> texts;
  for (const analysis::IpAddress& address : reply.addresses) {
    texts.emplace_back(analysis::FormatIpAddress(address).view());
  }
  StartTransfer(loop, job, texts);
}

// Answer to a TXT query. The bytes are parsed only on success, since a failed query may come
// without any; a damaged answer still counts as the DNS server having answered.
void TxtAnswered(void* data, int status, int, unsigned char* answer, int length) {
  if (status == ARES_EDESTRUCTION) return;
  Job* job = static_cast<Job*>(data);
  DnsReply reply;
  if (status != ARES_SUCCESS) reply.failure = DnsFailure(status);
  if (reply.failure != NetFailure::kDnsSilent) job->loop->dns_answered = true;
  if (status == ARES_SUCCESS) reply.failure = ReadTxtAnswer(answer, length, reply.txt);
  FinishDns(*job->loop, job, std::move(reply));
}

void StartJob(NetLoop& loop, std::unique_ptr<Job> owned) {
  Job* job = owned.get();
  // Booked before c-ares is called, because it may run the callback before ares_query or
  // ares_getaddrinfo returns, and the callback looks the job up in `running`. For the same reason
  // `job` must not be touched after those calls: it may be gone.
  loop.running.emplace(job, std::move(owned));
  ++loop.per_server[job->server];
  ++loop.started;
  switch (job->kind) {
    case JobKind::kTxt:
      ares_query(loop.channel.get(), job->target.c_str(), kClassIn, kTypeTxt, TxtAnswered, job);
      return;
    case JobKind::kAddresses:
    case JobKind::kHttp: {
      analysis::IpAddress literal;
      // An address in the URL needs no DNS; the empty list leaves curl to connect to it directly.
      if (job->kind == JobKind::kHttp && analysis::ParseIpAddress(job->url.host, literal)) {
        StartTransfer(loop, job, {});
        return;
      }
      ares_addrinfo_hints hints = {};
      hints.ai_family = AF_UNSPEC;
      const std::string& host = job->kind == JobKind::kHttp ? job->url.host : job->target;
      ares_getaddrinfo(loop.channel.get(), host.c_str(), nullptr, &hints, HostResolved, job);
      return;
    }
  }
}

// Ends a job that was not started: it holds no slot, so there is nothing to release, and no
// failure is counted. A DNS job is reported as kSkipped whatever `why` says.
void Skip(Job& job, NetFailure why) {
  if (job.kind == JobKind::kHttp) {
    HttpReply reply;
    reply.failure = why;
    reply.server = job.server;
    reply.redirects = job.redirects;
    job.http_done(std::move(reply));
  } else {
    DnsReply reply;
    reply.failure = NetFailure::kSkipped;
    job.dns_done(std::move(reply));
  }
}

// Starts what the limits allow, oldest first; a request whose server is
// busy lets later ones to other servers pass.
void StartWaiting(NetLoop& loop) {
  const NetLimits& limits = loop.options.limits;
  for (auto it = loop.waiting.begin();
       it != loop.waiting.end() && static_cast<int>(loop.running.size()) < limits.max_in_flight;) {
    // With max_per_server at 4, a fifth job for the same server stays in its place while later
    // ones are looked at. DNS queries share one key, so this limit holds for all of them together.
    auto busy = loop.per_server.find((*it)->server);
    if (busy != loop.per_server.end() && busy->second >= limits.max_per_server) {
      ++it;
      continue;
    }
    // Taken out of the queue before anything is called: a `done` function may queue more, and
    // adding to a deque invalidates its iterators.
    std::unique_ptr<Job> job = std::move(*it);
    it = loop.waiting.erase(it);
    // Looked at when the job's turn comes, not when it was queued, so jobs already waiting fail as
    // soon as their server is given up.
    if (job->kind == JobKind::kHttp && loop.given_up.contains(job->server)) {
      Skip(*job, NetFailure::kGivenUp);
    } else if (job->wanted && !job->wanted()) {
      Skip(*job, NetFailure::kSkipped);
    } else {
      StartJob(loop, std::move(job));
    }
    // Starting may have finished jobs and queued more: begin again.
    it = loop.waiting.begin();
  }
}

// Turns curl's result into the loop's own failure, on which CountFailure bases giving a server up.
// The handle must still exist, since two cases ask it for details.
NetFailure HttpFailure(CURLcode code, CURL* easy, bool too_large) {
  switch (code) {
    case CURLE_OK:
      return NetFailure::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
      return NetFailure::kCannotResolve;
    case CURLE_OPERATION_TIMEDOUT: {
      // The connect time stays 0 until a connection stands. A stall before that is
      // kConnectTimeout, one after it kTimeout; both count against the server.
      curl_off_t connected = 0;
      LoadedCurl().easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
      return connected > 0 ? NetFailure::kTimeout : NetFailure::kConnectTimeout;
    }
    case CURLE_FILESIZE_EXCEEDED:
      return NetFailure::kTooLarge;
    case CURLE_WRITE_ERROR:
      // The same curl code covers the stop made by TakeBody and other write errors; only the flag
      // tells them apart.
      return too_large ? NetFailure::kTooLarge : NetFailure::kOther;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return NetFailure::kRedirect;
    case CURLE_COULDNT_CONNECT: {
      // curl has one code for each failed connection, so the system's error number separates an
      // unreachable network from a refused port. Anything else is kOther, which does not count
      // against the server.
      long os_error = 0;
      LoadedCurl().easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
      if (os_error == ENETUNREACH || os_error == EHOSTUNREACH || os_error == ENETDOWN) {
        return NetFailure::kUnreachable;
      }
      return os_error == ECONNREFUSED ? NetFailure::kRefused : NetFailure::kOther;
    }
    default:
      return NetFailure::kOther;
  }
}

void Queue(NetLoop& loop, std::unique_ptr<Job> job);

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The next hop of a redirect as a request of its own; false when it may not
// be followed (too many, another scheme, https to http).
bool FollowRedirect(NetLoop& loop, Job& job, CURL* easy) {
  // The text belongs to the handle, so it is copied into the next job before the handle goes. curl
  // gives the full target even when the Location field was relative.
  char* location = nullptr;
  if (LoadedCurl().easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
      location == nullptr) {
    return false;
  }
  auto next = std::make_unique<Job>();
  next->kind = JobKind::kHttp;
  next->target = location;
  next->redirects = job.redirects + 1;
  // Carried from hop to hop, so that once one hop was https a later one cannot fall back to http.
  next->from_https = job.from_https || job.url.scheme == "https";
  // The count is that of the new hop: the fifth redirect makes 5 and is followed, the sixth makes
  // 6 and is refused.
  if (next->redirects > kMaxRedirects || !ReadUrl(next->target, next->url) ||
      (next->from_https && next->url.scheme != "https")) {
    return false;
  }
  next->server = ServerOf(next->target);
  // Moved only after every check has passed. When this function returns false, TransferDone still
  // needs the callback to report kRedirect.
  next->http_done = std::move(job.http_done);
  Queue(loop, std::move(next));
  return true;
}

// Ends one hop. Either a redirect is queued and this job is dropped without its callback being
// called, or the reply is filled in and FinishHttp delivers it. An HTTP error status such as 404
// or 429 is no failure here: it reaches the caller in `status`.
void TransferDone(NetLoop& loop, CURL* easy, CURLcode code) {
  char* data = nullptr;
  LoadedCurl().easy_getinfo(easy, CURLINFO_PRIVATE, &data);
  // The pointer SetUpEasy stored with CURLOPT_PRIVATE.
  Job* job = reinterpret_cast<Job*>(data);
  HttpReply reply;
  reply.failure = HttpFailure(code, easy, job->too_large);
  long status = 0;
  if (reply.failure == NetFailure::kNone)
    LoadedCurl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (reply.failure == NetFailure::kNone && IsRedirect(status)) {
    if (FollowRedirect(loop, *job, easy)) {
      // The server answered; the request goes on at the target.
      std::unique_ptr<Job> done = TakeRunning(loop, job);
      // The handle has to leave the multi before `done` goes out of scope and cleans it up.
      LoadedCurl().multi_remove_handle(loop.multi.get(), done->easy.get());
      return;
    }
    reply.failure = NetFailure::kRedirect;
  }
  if (reply.failure == NetFailure::kNone) {
    reply.status = status;
    curl_off_t wait = 0;
    // curl turns both forms of the field, seconds and a date, into seconds; 0 stands for no usable
    // value.
    if (LoadedCurl().easy_getinfo(easy, CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0) {
      reply.retry_after_seconds = static_cast<int64_t>(wait);
    }
    reply.body = std::move(job->body);
  }
  FinishHttp(loop, job, std::move(reply));
}

// Only adds to the queue, so it can be called from within a callback. Nothing starts before the
// next StartWaiting.
void Queue(NetLoop& loop, std::unique_ptr<Job> job) {
  job->loop = &loop;
  loop.waiting.push_back(std::move(job));
}

}  // namespace

// Builds the loop step by step. On an early return the handle's deleter runs on a half-built loop,
// which works because the channel and multi may be null and `running` is empty.
NetLoopHandle MakeNetLoop(const NetOptions& options, std::string& error) {
  NetLoopHandle loop(new NetLoop);
  loop->options = options;
  std::string reason;
  if (Curl(reason) == nullptr) {
    error = "the HTTP library could not be loaded (" + reason + ")";
    return {};
  }
  loop->multi.reset(LoadedCurl().multi_init());
  if (!loop->multi) {
    error = "the HTTP library could not be set up";
    return {};
  }
  ares_options settings = {};
  // Read as milliseconds because ARES_OPT_TIMEOUTMS is given below. A field of `settings` counts
  // only if its option bit is in that mask.
  settings.timeout = static_cast<int>(options.limits.connect_timeout_ms);
  settings.tries = 1;  // no retries within a run
  // A SERVFAIL or REFUSED answer is handed over as it is, so it fails its
  // name alone; without the flag it counts as the server's refusal.
  settings.flags = ARES_FLAG_NOCHECKRESP;
  settings.sock_state_cb = SocketState;
  // c-ares keeps this address, so the NetLoop must not move; moving the handle moves just the
  // pointer.
  settings.sock_state_cb_data = loop.get();
  ares_channel channel = nullptr;
  if (ares_init_options(&channel, &settings,
                        ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_SOCK_STATE_CB |
                            ARES_OPT_FLAGS) != ARES_SUCCESS) {
    error = "the DNS library could not be set up";
    return {};
  }
  // Owned before the server list is set, so a bad address does not leak the channel.
  loop->channel.reset(channel);
  if (!options.dns_server.empty() &&
      ares_set_servers_ports_csv(channel, options.dns_server.c_str()) != ARES_SUCCESS) {
    error = "the DNS server " + options.dns_server + " is not an address";
    return {};
  }
  return loop;
}

std::string ServerOf(const std::string& url) {
  Url parts;
  if (!ReadUrl(url, parts)) return {};
  bool v6 = parts.host.find(':') != std::string::npos;
  return (v6 ? "[" + parts.host + "]" : parts.host) + ":" + parts.port;
}

void Fetch(NetLoop& loop, const std::string& url, std::function<void(HttpReply)> done,
           StillWanted wanted) {
  auto job = std::make_unique<Job>();
  job->wanted = std::move(wanted);
  job->kind = JobKind::kHttp;
  job->target = url;
  job->http_done = std::move(done);
  // For an unusable URL `done` is called before Fetch returns, not from RunNetLoop, so whatever it
  // refers to must be ready by then. The reply names no server.
  if (!ReadUrl(url, job->url)) {
    HttpReply reply;
    reply.failure = NetFailure::kOther;
    job->http_done(std::move(reply));
    return;
  }
  job->server = ServerOf(url);
  Queue(loop, std::move(job));
}

void AskTxt(NetLoop& loop, const std::string& name, std::function<void(DnsReply)> done,
            StillWanted wanted) {
  auto job = std::make_unique<Job>();
  job->wanted = std::move(wanted);
  job->kind = JobKind::kTxt;
  job->target = name;
  // Without a colon this key cannot equal a "host:port" from ServerOf, so DNS queries and HTTP
  // requests are counted apart.
  job->server = kDnsServer;
  job->dns_done = std::move(done);
  Queue(loop, std::move(job));
}

void AskAddresses(NetLoop& loop, const std::string& host, std::function<void(DnsReply)> done,
                  StillWanted wanted) {
  auto job = std::make_unique<Job>();
  job->wanted = std::move(wanted);
  job->kind = JobKind::kAddresses;
  job->target = host;
  // The same key as for TXT queries: both kinds draw on one allowance.
  job->server = kDnsServer;
  job->dns_done = std::move(done);
  Queue(loop, std::move(job));
}

// Each round starts what may start, waits once for curl and c-ares together, lets both work and
// then collects finished transfers. Callbacks run inside this function on the caller's thread.
void RunNetLoop(NetLoop& loop) {
  while (true) {
    StartWaiting(loop);
    if (loop.running.empty()) {
      if (loop.waiting.empty()) return;
      continue;
    }
    std::vector<curl_waitfd> fds;
    // curl watches its own sockets; those of c-ares are passed as extra ones, so that one wait
    // covers both.
    for (const auto& [socket, wants] : loop.sockets) {
      short events = static_cast<short>((wants.read ? CURL_WAIT_POLLIN : 0) |
                                        (wants.write ? CURL_WAIT_POLLOUT : 0));
      fds.push_back({socket, events, 0});
    }
    // The shortest deadline wins, with one second as the ceiling: if curl asks for 200 ms and
    // c-ares for 2500, the wait is 200 ms. curl's -1 means that it has no deadline.
    long wait_ms = 1000;
    long curl_wait = -1;
    LoadedCurl().multi_timeout(loop.multi.get(), &curl_wait);
    if (curl_wait >= 0) wait_ms = std::min(wait_ms, curl_wait);
    timeval dns_wait = {};
    if (ares_timeout(loop.channel.get(), nullptr, &dns_wait) != nullptr) {
      wait_ms = std::min<long>(wait_ms, dns_wait.tv_sec * 1000 + dns_wait.tv_usec / 1000);
    }
    int ready = 0;
    LoadedCurl().multi_wait(loop.multi.get(), fds.data(), static_cast<unsigned>(fds.size()),
                            static_cast<int>(wait_ms), &ready);
    // Goes through the copy and not loop.sockets, because ares_process_fd may call SocketState,
    // which changes that map.
    for (const curl_waitfd& fd : fds) {
      if (fd.revents == 0) continue;
      bool readable = (fd.revents & (CURL_WAIT_POLLIN | CURL_WAIT_POLLPRI)) != 0;
      bool writable = (fd.revents & CURL_WAIT_POLLOUT) != 0;
      // An error or hang-up shows as readable, so c-ares notices it.
      if (!readable && !writable) readable = true;
      // ARES_SOCKET_BAD stands for no socket in that direction.
      ares_process_fd(loop.channel.get(), readable ? fd.fd : ARES_SOCKET_BAD,
                      writable ? fd.fd : ARES_SOCKET_BAD);
    }
    ares_process_fd(loop.channel.get(), ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // timeouts
    int active = 0;
    LoadedCurl().multi_perform(loop.multi.get(), &active);
    int left = 0;
    // The handle and result are passed on, not the message: TransferDone removes the handle from
    // the multi, after which the message is no longer valid.
    while (CURLMsg* message = LoadedCurl().multi_info_read(loop.multi.get(), &left)) {
      if (message->msg == CURLMSG_DONE)
        TransferDone(loop, message->easy_handle, message->data.result);
    }
  }
}

void DropWaiting(NetLoop& loop) { loop.waiting.clear(); }

bool ServerGivenUp(const NetLoop& loop, const std::string& server) {
  return loop.given_up.contains(server);
}

bool DnsAnswered(const NetLoop& loop) { return loop.dns_answered; }

// A TXT record may be split into several strings, and record_start marks the first of each record.
// Pieces "ab" (start), "cd" and "ef" (start) give "abcd" and "ef". Records are added to `txt`,
// which is not cleared, and stays as it was when parsing fails.
NetFailure ReadTxtAnswer(const unsigned char* answer, int length, std::vector<std::string>& txt) {
  ares_txt_ext* records = nullptr;
  if (ares_parse_txt_reply_ext(answer, length, &records) != ARES_SUCCESS)
    return NetFailure::kBadAnswer;
  std::unique_ptr<void, AresDataDeleter> owned(records);
  for (ares_txt_ext* piece = records; piece != nullptr; piece = piece->next) {
    if (piece->record_start || txt.empty()) txt.emplace_back();
    txt.back().append(reinterpret_cast<const char*>(piece->txt), piece->length);
  }
  return NetFailure::kNone;
}

int64_t BackOffSeconds(int64_t retry_after, int64_t fallback) {
  constexpr int64_t kMostSeconds = 24 * 3600;
  // With a fallback of 60, a `retry_after` of 120 gives 120, 0 gives 60 and 200000 gives 86400.
  // The ceiling applies to the fallback too.
  return std::min(retry_after > 0 ? retry_after : fallback, kMostSeconds);
}

// Counted in StartJob: an HTTP request and the lookup of its host are one, each followed redirect
// is one more, and skipped or given-up jobs are not counted.
int StartedRequests(const NetLoop& loop) { return loop.started; }

}  // namespace lookup
