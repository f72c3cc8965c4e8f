/*
 * Carries the newest text to show_ on the receiver's thread, with at most one queued call waiting.
 */
#include "app/ui/StatusTextRelay.h"

#include <QMetaObject>
#include <QObject>

CStatusTextRelay::CStatusTextRelay(QObject& receiver, Show show) : receiver_(receiver), show_(std::move(show))
{ }

void CStatusTextRelay::Post(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = text;
    }
    if (!posted_.exchange(true))
        QMetaObject::invokeMethod(
            &receiver_, [this] { Flush(); }, Qt::QueuedConnection);
}

void CStatusTextRelay::Drop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.reset();
}

void CStatusTextRelay::Flush()
{
    // Reset before the text is taken: a Post arriving in between then queues another call, which
    // at worst finds nothing to show.
    posted_ = false;
    std::optional<std::string> text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text.swap(pending_);
    }
    if (text)
        show_(*text);
}
