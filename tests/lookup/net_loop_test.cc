// The event loop against servers on 127.0.0.1 that fail: one that takes
// connections and never answers (a stalled service; a black-holed one costs
// the same timeouts) and a port nobody listens on. Each is given up after
// its second failure, what waits for it fails at once, and the other
// servers' requests go on.
#include "lookup/net_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/python_server.h"
#include "support/scratch.h"

namespace {

TEST(NetLoop, AFailingServerIsGivenUpAfterItsSecondFailure) {
  testsupport::ScratchDir dir;
  testsupport::MakeDir(dir / "stalled");
  testsupport::MakeDir(dir / "live");
  testsupport::WriteFile(dir / "stalled/rules.json", R"({"/x": {"hang": true}})");
  testsupport::WriteFile(dir / "live/x", R"({"objectClassName": "ip network"})");
  testsupport::PythonServer stalled("rdap_server.py", {dir / "stalled"});
  testsupport::PythonServer live("rdap_server.py", {dir / "live"});
  testsupport::PythonServer closed("rdap_server.py", {dir / "live"});
  ASSERT_GT(stalled.port(), 0) << stalled.error();
  ASSERT_GT(live.port(), 0) << live.error();
  ASSERT_GT(closed.port(), 0) << closed.error();
  closed.Stop();

  lookup::NetOptions options;
  options.limits.answer_timeout_ms = 200;
  options.limits.max_per_server = 1;  // one after the other: the order shows
  std::string error;
  lookup::NetLoopHandle loop = lookup::MakeNetLoop(options, error);
  ASSERT_TRUE(loop) << error;
  struct Asked {
    std::string url;
    std::vector<lookup::NetFailure> failures;
  };
  std::vector<Asked> servers = {{"http://127.0.0.1:" + std::to_string(stalled.port()) + "/x", {}},
                                {"http://127.0.0.1:" + std::to_string(closed.port()) + "/x", {}},
                                {"http://127.0.0.1:" + std::to_string(live.port()) + "/x", {}}};
  for (int i = 0; i < 5; ++i) {
    for (Asked& server : servers) {
      lookup::Fetch(*loop, server.url, [&server](lookup::HttpReply reply) {
        server.failures.push_back(reply.failure);
      });
    }
  }
  lookup::RunNetLoop(*loop);
  using lookup::NetFailure;
  const std::vector<NetFailure> stalled_then_given_up = {NetFailure::kTimeout, NetFailure::kTimeout,
                                                         NetFailure::kGivenUp, NetFailure::kGivenUp,
                                                         NetFailure::kGivenUp};
  const std::vector<NetFailure> refused_then_given_up = {NetFailure::kRefused, NetFailure::kRefused,
                                                         NetFailure::kGivenUp, NetFailure::kGivenUp,
                                                         NetFailure::kGivenUp};
  EXPECT_EQ(servers[0].failures, stalled_then_given_up);
  EXPECT_EQ(servers[1].failures, refused_then_given_up);
  EXPECT_EQ(servers[2].failures, std::vector<NetFailure>(5, NetFailure::kNone));
  EXPECT_TRUE(lookup::ServerGivenUp(*loop, lookup::ServerOf(servers[0].url)));
  EXPECT_FALSE(lookup::ServerGivenUp(*loop, lookup::ServerOf(servers[2].url)));
  EXPECT_EQ(lookup::StartedRequests(*loop), 2 + 2 + 5);
}

TEST(NetLoop, BackOffIsReadWithinADay) {
  struct Case {
    int64_t retry_after;
    int64_t seconds;
  } cases[] = {{0, 60}, {-1, 60}, {1, 1}, {86400, 86400}, {86401, 86400}, {INT64_MAX, 86400}};
  for (const Case& c : cases)
    EXPECT_EQ(lookup::BackOffSeconds(c.retry_after, 60), c.seconds) << c.retry_after;
}

}  // namespace
