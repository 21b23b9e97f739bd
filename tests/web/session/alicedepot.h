// The small model depot of the session pages' tests: one depot, the user
// alice and her client alice-ws; q9web runs for her without browser
// authentication.
#pragma once

#include <string>
#include <vector>

inline const char kAliceDepot[] = "level 33\n"
                                  "security none\n"
                                  "depot depot type=local desc=\"d\\n\" time=1704103200\n"
                                  "user alice email=a@example.com name=Alice update=1704103200 "
                                  "access=1704103200\n"
                                  "client alice-ws owner=alice host=\"\" root=ws/alice "
                                  "desc=\"w\\n\" update=1704103200 access=1704103200\n"
                                  "    view //depot/... //alice-ws/depot/...\n";

inline const std::vector<std::string> kAsAlice = {"-a", "-u", "alice", "-c", "alice-ws"};
