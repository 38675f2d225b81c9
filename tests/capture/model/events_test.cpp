/*
 * Checks the order, the results and the removal of handlers on CEvent, using receivers that append
 * each call to one shared log. The log proves who ran and in what order, while each receiver's own
 * result shows whose return value Raise passes on. The log and the receivers are declared before
 * the event and outlive it, because the event is given the receivers' addresses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/model/events.h"

namespace kp::capture {
namespace {

struct Receiver {
  explicit Receiver(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
  int OnZoom(float zoom) {
    // Scaling by 100 keeps two decimals of the zoom in an integer, so 0.5 is logged as 50.
    log->push_back(name + ":" + std::to_string(static_cast<int>(zoom * 100)));
    return result;
  }
  int OnOther(float) {
    log->push_back(name + ":other");
    return 7;
  }
  std::string name;
  std::vector<std::string>* log;
  int result = 0;
};

TEST(Events, MostRecentlyHookedRunsFirstAndEveryHandlerRuns) {
  std::vector<std::string> log;
  Receiver a("a", &log), b("b", &log), c("c", &log);
  a.result = 1;
  b.result = 2;
  c.result = 3;
  CEvent<float> event;
  event.Hook(&a, &Receiver::OnZoom);
  event.Hook(&b, &Receiver::OnZoom);
  event.Hook(&c, &Receiver::OnZoom);

  const int result = event.Raise(0.5f);

  EXPECT_EQ(log, (std::vector<std::string>{"c:50", "b:50", "a:50"}));
  // The result is the last handler's: the first one hooked.
  EXPECT_EQ(result, 1);
}

TEST(Events, RaiseWithoutHandlersReturnsZero) {
  CEvent<int> event;
  EXPECT_EQ(event.Raise(5), 0);
}

TEST(Events, UnhookRemovesTheFirstMatchFromTheFrontAndKeepsDuplicates) {
  std::vector<std::string> log;
  Receiver a("a", &log), b("b", &log);
  CEvent<float> event;
  event.Hook(&a, &Receiver::OnZoom);
  event.Hook(&b, &Receiver::OnZoom);
  event.Hook(&a, &Receiver::OnZoom);  // a twice

  // The newest hook runs first, so the order is a, b, a and the front a goes. Removing the older
  // one would log a:100 before b:100.
  EXPECT_EQ(event.Unhook(&a, &Receiver::OnZoom), 0);
  event.Raise(1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"b:100", "a:100"}));
  EXPECT_EQ(event.Count(), 2);
}

TEST(Events, UnhookOfAPairNeverHookedReturnsOneAndChangesNothing) {
  std::vector<std::string> log;
  Receiver a("a", &log), b("b", &log);
  CEvent<float> event;
  event.Hook(&a, &Receiver::OnZoom);

  EXPECT_EQ(event.Unhook(&b, &Receiver::OnZoom), 1);   // other receiver
  EXPECT_EQ(event.Unhook(&a, &Receiver::OnOther), 1);  // other method
  EXPECT_EQ(event.Count(), 1);
  event.Raise(2.0f);
  EXPECT_EQ(log, std::vector<std::string>{"a:200"});
}

}  // namespace
}  // namespace kp::capture
