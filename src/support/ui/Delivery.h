#pragma once
// Results that arrive on other threads (a helper program that ended, a download) handed to the
// thread of one receiving object, and dropped once that object is gone: a handler that a
// window started may end long after the window closed.
//
//     CDelivery delivery_{this};   // a member of the receiver
//     platform::OpenWithDefaultHandler(target, delivery_.Wrap([this](bool opened) { ... }));

#include <functional>
#include <memory>
#include <mutex>

class QObject;

class CDelivery {
public:
    // Not owned; the receiver's thread runs what is delivered.
    explicit CDelivery(QObject* receiver);
    // From here on nothing reaches the receiver, also what other threads still hold.
    ~CDelivery();
    CDelivery(const CDelivery&) = delete;
    CDelivery& operator=(const CDelivery&) = delete;

    // Runs what on the receiver's thread, later, unless the receiver went meanwhile. Any thread.
    void Post(std::function<void()> what) const;
    // A callable for any thread that posts what with its argument.
    std::function<void(bool)> Wrap(std::function<void(bool)> what) const;

private:
    struct CGate {
        std::mutex lock;
        QObject* receiver;
    };
    static void PostThrough(const std::shared_ptr<CGate>& gate, std::function<void()> what);
    std::shared_ptr<CGate> gate_;
};
