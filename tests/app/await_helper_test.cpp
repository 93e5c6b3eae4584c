/*
 * Checks that await returns a coroutine's value or rethrows its exception after a real suspension
 * of five milliseconds, and that it also takes the value of an already finished QFuture.
 */
#include "support/await.h"
#include <gtest/gtest.h>
#include <QPromise>
#include <QCoroTimer>
#include <stdexcept>
namespace {
QCoro::Task<int> later(int v) { co_await QCoro::sleepFor(std::chrono::milliseconds(5)); co_return v; }
QCoro::Task<> failing() { co_await QCoro::sleepFor(std::chrono::milliseconds(5)); throw std::runtime_error("x"); }
}
TEST(AwaitHelper, ResultsAndExceptions) {
  EXPECT_EQ(tarvo::test::await(later(3)), 3);
  EXPECT_THROW(tarvo::test::await(failing()), std::runtime_error);
  QPromise<int> p; p.start(); p.addResult(9); p.finish();
  EXPECT_EQ(tarvo::test::await(p.future()), 9);
}
