#include "vandril/core/Signal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using IntSignal = Lib::Signal<void(int)>;

// A receiver whose callback logs its id and then runs an optional action,
// which is where the edge cases disconnect, connect or re-emit.
struct Receiver {
    int id = 0;
    std::vector<int>* log = nullptr;
    std::function<void(int)> action;
    ConnectionRef ref;

    void onSignal(int value) {
        log->push_back(id);
        if (action) {
            action(value);
        }
    }
};

struct Fixture {
    IntSignal signal;
    std::vector<int> log;
    std::vector<std::unique_ptr<Receiver>> receivers;

    Receiver& add(int id) {
        auto& r = receivers.emplace_back(std::make_unique<Receiver>());
        r->id = id;
        r->log = &log;
        r->ref = signal.connect(r.get(), &Receiver::onSignal);
        return *r;
    }
};

struct SignalCase {
    const char* name;
    std::function<void(Fixture&)> run;
    std::vector<int> expected;
};

const SignalCase kCases[] = {
    {"NeverConnectedDoesNothing", [](Fixture& f) { f.signal.emit(1); }, {}},
    {"CallsInConnectionOrder",
     [](Fixture& f) {
         f.add(1);
         f.add(2);
         f.add(3);
         f.signal.emit(0);
     },
     {1, 2, 3}},
    {"ConnectedDuringEmissionRunsInSameEmission",
     [](Fixture& f) {
         Receiver& a = f.add(1);
         a.action = [&f, &a](int) {
             a.action = nullptr;
             f.add(2);
         };
         f.signal.emit(0);
     },
     {1, 2}},
    {"SelfDisconnectContinuesWithNextLink",
     [](Fixture& f) {
         Receiver& a = f.add(1);
         f.add(2);
         a.action = [&a](int) { EXPECT_TRUE(a.ref.disconnect()); };
         f.signal.emit(0);
         f.signal.emit(0);
     },
     {1, 2, 2}},
    {"DisconnectingLaterLinkSkipsIt",
     [](Fixture& f) {
         Receiver& a = f.add(1);
         Receiver& b = f.add(2);
         f.add(3);
         a.action = [&b](int) { b.ref.disconnect(); };
         f.signal.emit(0);
     },
     {1, 3}},
    {"SelfDisconnectThenNextLinkTouchesNoFreedMemory",
     [](Fixture& f) {
         Receiver& a = f.add(1);
         Receiver& b = f.add(2);
         f.add(3);
         a.action = [&a, &b](int) {
             a.ref.disconnect();
             b.ref.disconnect();
         };
         f.signal.emit(0);
         f.signal.emit(0);
     },
     {1, 3, 3}},
    {"SelfDisconnectByDestroyingTheRefKeepsCallbackAlive",
     [](Fixture& f) {
         Receiver& a = f.add(1);
         f.add(2);
         a.action = [&a](int) { a.ref = ConnectionRef(); };
         f.signal.emit(0);
     },
     {1, 2}},
    {"NestedEmissionPinsItsOwnLinks",
     [](Fixture& f) {
         Receiver& a = f.add(1);
         f.add(2);
         a.action = [&f](int value) {
             if (value == 0) {
                 f.signal.emit(1);
             }
         };
         f.signal.emit(0);
     },
     {1, 1, 2, 2}},
    {"NestedEmissionDisconnectsLinkOuterStandsOn",
     [](Fixture& f) {
         Receiver& a = f.add(1);
         Receiver& b = f.add(2);
         f.add(3);
         b.action = [&f, &a, &b](int value) {
             if (value == 0) {
                 a.ref.disconnect();
                 f.signal.emit(1);
                 b.ref.disconnect();
             }
         };
         f.signal.emit(0);
         f.signal.emit(0);
     },
     {1, 2, 2, 3, 3, 3}},
    {"MoveAssignmentDisconnectsPreviousConnection",
     [](Fixture& f) {
         Receiver& a = f.add(1);
         Receiver& b = f.add(2);
         a.ref = std::move(b.ref);
         f.signal.emit(0);
     },
     {2}},
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalEdgeTest : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalEdgeTest, CallsTheExpectedCallbacks) {
    Fixture f;
    GetParam().run(f);
    EXPECT_EQ(f.log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, SignalEdgeTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SignalTest, RefOutlivingItsSignalIsInert) {
    std::vector<int> log;
    Receiver r{1, &log, nullptr, {}};
    {
        IntSignal signal;
        r.ref = signal.connect(&r, &Receiver::onSignal);
        signal.emit(0);
    }
    EXPECT_FALSE(r.ref.disconnect());
    EXPECT_FALSE(r.ref.disconnect());
    EXPECT_EQ(log, std::vector<int>{1});
}

TEST(SignalTest, DisconnectTwiceReturnsFalseTheSecondTime) {
    IntSignal signal;
    std::vector<int> log;
    Receiver r{1, &log, nullptr, {}};
    r.ref = signal.connect(&r, &Receiver::onSignal);
    EXPECT_TRUE(r.ref.disconnect());
    EXPECT_FALSE(r.ref.disconnect());
    signal.emit(0);
    EXPECT_TRUE(log.empty());
}

TEST(SignalTest, DestroyingRefVectorDisconnectsFirstToLast) {
    IntSignal signal;
    std::vector<int> log;
    Receiver a{1, &log, nullptr, {}};
    Receiver b{2, &log, nullptr, {}};
    std::vector<ConnectionRef> refs;
    pushConnectionRef(refs, signal.connect(&a, &Receiver::onSignal));
    pushConnectionRef(refs, signal.connect(&b, &Receiver::onSignal));
    signal.emit(0);
    destroyConnectionRefVector(refs);
    EXPECT_TRUE(refs.empty());
    signal.emit(0);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));

    std::vector<KeyedConnectionRef> keyed;
    pushConnectionRef(keyed, KeyedConnectionRef(signal.connect(&a, &Receiver::onSignal), 42));
    signal.emit(0);
    tidyConnectionRefVector(keyed);
    signal.emit(0);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1}));
}

TEST(SignalTest, MovedSignalKeepsItsConnections) {
    std::vector<int> log;
    Receiver r{7, &log, nullptr, {}};
    IntSignal first;
    r.ref = first.connect(&r, &Receiver::onSignal);
    IntSignal second(std::move(first));
    second.emit(0);
    EXPECT_TRUE(r.ref.disconnect());
    second.emit(0);
    EXPECT_EQ(log, std::vector<int>{7});
}

TEST(SignalTest, PassesReferenceArgumentsToEveryCallback) {
    struct Counter {
        void add(int& total) { total += 1; }
    };
    Lib::Signal<void(int&)> signal;
    Counter a;
    Counter b;
    ConnectionRef ra = signal.connect(&a, &Counter::add);
    ConnectionRef rb = signal.connect(&b, &Counter::add);
    int total = 0;
    signal.emit(total);
    EXPECT_EQ(total, 2);
}

TEST(SignalTest, HeadCallbackRunsFirst) {
    std::vector<int> log;
    Lib::Signal<void(int)> signal([&log](int) { log.push_back(0); });
    Receiver r{1, &log, nullptr, {}};
    r.ref = signal.connect(&r, &Receiver::onSignal);
    signal.emit(0);
    EXPECT_EQ(log, (std::vector<int>{0, 1}));
}

} // namespace
