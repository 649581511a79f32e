// The owner-held lifetime token: tasks that outlive their owner see it gone.
#include <gtest/gtest.h>

#include <optional>

#include "ManualLoop.h"
#include "platform/LifetimeToken.h"

namespace {

// Posts work that touches it later, as the owners of the token do.
class Owner {
 public:
  Owner(platform::Loop& loop, int& touched) : loop_(loop), touched_(touched) {}
  ~Owner() { token_.end(); }
  void later() {
    loop_.postDelayed(10, [this, alive = token_.watch()] {
      if (!alive.expired()) ++touched_;
    });
  }

 private:
  platform::Loop& loop_;
  int& touched_;
  platform::LifetimeToken token_;
};

}  // namespace

TEST(LifetimeToken, TasksRunWhileTheOwnerLivesAndSkipItOnceItIsGone) {
  testsupport::ManualLoop loop;
  int touched = 0;
  std::optional<Owner> owner(std::in_place, loop, touched);
  owner->later();
  loop.advance(10);
  EXPECT_EQ(touched, 1);
  owner->later();
  owner.reset();
  loop.advance(10);  // under AddressSanitizer a use of the gone owner would stop the test here
  EXPECT_EQ(touched, 1);
}

TEST(LifetimeToken, EndingExpiresEveryWatchEarlierAndLater) {
  platform::LifetimeToken token;
  const auto before = token.watch();
  EXPECT_FALSE(before.expired());
  EXPECT_FALSE(token.ended());
  token.end();
  EXPECT_TRUE(before.expired());
  EXPECT_TRUE(token.watch().expired());
  EXPECT_TRUE(token.ended());
  EXPECT_TRUE(platform::LifetimeToken::Watch().expired());
}
