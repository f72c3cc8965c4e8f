#include "support/ui/Delivery.h"

#include <QMetaObject>
#include <QObject>

CDelivery::CDelivery(QObject* receiver) : gate_(std::make_shared<CGate>())
{
    gate_->receiver = receiver;
}

CDelivery::~CDelivery()
{
    std::lock_guard<std::mutex> guard(gate_->lock);
    gate_->receiver = nullptr;
}

void CDelivery::PostThrough(const std::shared_ptr<CGate>& gate, std::function<void()> what)
{
    // Posting under the lock: the receiver cannot be torn down between the test and the post,
    // and Qt drops what is still queued for an object that is destroyed later.
    std::lock_guard<std::mutex> guard(gate->lock);
    if (gate->receiver)
        QMetaObject::invokeMethod(gate->receiver, std::move(what), Qt::QueuedConnection);
}

void CDelivery::Post(std::function<void()> what) const
{
    PostThrough(gate_, std::move(what));
}

std::function<void(bool)> CDelivery::Wrap(std::function<void(bool)> what) const
{
    return [gate = gate_, what = std::move(what)](bool value) { PostThrough(gate, [what, value] { what(value); }); };
}
