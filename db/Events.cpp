/*
 * Registers for a list of database events and turns the engine's deliveries into Qt signals. The
 * constructor builds the event block, and requeue() registers a Callback for one delivery. The
 * Callback copies the counter bytes and posts them to the owner's thread, where onDelivered()
 * works out the counts, registers again and emits. Both sides share State: Events owns it, the
 * Callback holds only a weak reference, and clearing the owner under the mutex stops later
 * hand-overs.
 */
#include "db/Events.h"

#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <atomic>
#include <ibase.h>

#include "db/Connection.h"
#include "db/Fb.h"

namespace db {

using namespace Firebird;

struct Events::State {
    QMutex mutex;
    QPointer<Events> owner;
    ISC_UCHAR* eventBuffer = nullptr;
    ISC_UCHAR* resultBuffer = nullptr;
    ISC_LONG length = 0;
    IEvents* handle = nullptr;
    // Our own reference to the queued callback, held until its event is done with.
    IEventCallback* callback = nullptr;
    bool primed = false; // the first delivery only fills the counters
};

namespace {

class Callback final : public IEventCallbackImpl<Callback, CheckStatusWrapper> {
public:
    explicit Callback(std::weak_ptr<Events::State> s) : state_(std::move(s)) {}
    void addRef() override { ++refs_; }
    int release() override
    {
        if (--refs_ == 0) { delete this; return 0; }
        return 1;
    }
    void eventCallbackFunction(unsigned length, const unsigned char* events) override
    {
        auto state = state_.lock();
        if (!state || length == 0)
            return;
        // Copies the bytes, since the lambda runs after this call has returned and the engine's
        // buffer may be gone by then.
        QByteArray updated(reinterpret_cast<const char*>(events), static_cast<int>(length));
        QMutexLocker lock(&state->mutex);
        QPointer<Events> target = state->owner;
        if (!target)
            return;
        // Hand over to the owner's thread; it counts and queues again.
        QMetaObject::invokeMethod(target.data(), [target, updated]() {
            if (target) QMetaObject::invokeMethod(target.data(), "onDelivered", Qt::DirectConnection,
                                                  Q_ARG(QByteArray, updated));
        }, Qt::QueuedConnection);
    }

private:
    std::weak_ptr<Events::State> state_;
    std::atomic<int> refs_{1};
};

} // namespace

Events::Events(Connection& connection, const QStringList& names, QObject* parent)
    : QObject(parent), conn_(connection), names_(names), state_(std::make_shared<State>())
{
    if (names_.isEmpty() || names_.size() > 15)
        throw Error(QStringLiteral("Se pueden registrar entre 1 y 15 eventos."));
    state_->owner = this;
    QList<QByteArray> n;
    // The UTF-8 copies stay in a list because isc_event_block takes raw pointers. Empty entries
    // pad the call to its fixed 15 names, while the count passed says how many are real.
    for (const QString& s : names_) n.append(s.toUtf8());
    while (n.size() < 15) n.append(QByteArray());
    state_->length = static_cast<ISC_LONG>(isc_event_block(
        &state_->eventBuffer, &state_->resultBuffer, static_cast<unsigned short>(names_.size()),
        n[0].constData(), n[1].constData(), n[2].constData(), n[3].constData(), n[4].constData(),
        n[5].constData(), n[6].constData(), n[7].constData(), n[8].constData(), n[9].constData(),
        n[10].constData(), n[11].constData(), n[12].constData(), n[13].constData(), n[14].constData()));
    requeue();
}

Events::~Events()
{
    {
        // Once the owner is cleared under the lock, a callback that arrives later finds no target
        // and posts nothing.
        QMutexLocker lock(&state_->mutex);
        state_->owner = nullptr;
    }
    if (state_->handle) {
        fb::Status st;
        state_->handle->cancel(&st);
        state_->handle->release();
        state_->handle = nullptr;
    }
    if (state_->callback) {
        state_->callback->release();
        state_->callback = nullptr;
    }
    isc_free(reinterpret_cast<ISC_SCHAR*>(state_->eventBuffer));
    isc_free(reinterpret_cast<ISC_SCHAR*>(state_->resultBuffer));
}

void Events::requeue()
{
    if (!conn_.handle())
        return;
    if (state_->handle) { state_->handle->release(); state_->handle = nullptr; }
    if (state_->callback) { state_->callback->release(); state_->callback = nullptr; }
    fb::Status st;
    auto* cb = new Callback(state_); // starts with our reference
    state_->callback = cb;
    state_->handle = conn_.handle()->queEvents(&st, cb, static_cast<unsigned>(state_->length), state_->eventBuffer);
    st.check();
}

void Events::onDelivered(const QByteArray& updated)
{
    const int len = std::min<int>(updated.size(), state_->length);
    memcpy(state_->resultBuffer, updated.constData(), static_cast<size_t>(len));
    ISC_ULONG counts[15] = {};
    // Must run before requeue(): it leaves the new counters in eventBuffer, and the next
    // registration compares against them. If a name went from 3 to 5 posts, its count is 2.
    isc_event_counts(counts, static_cast<short>(state_->length), state_->eventBuffer, state_->resultBuffer);
    const bool primed = state_->primed;
    state_->primed = true;
    try {
        requeue();
    } catch (const Error&) {
        // Connection gone: no more notifications.
    }
    if (!primed)
        return;
    // counts follows the order of names_, in which the block was built; several posts since the
    // last delivery give one signal with their total.
    for (int i = 0; i < names_.size(); ++i)
        if (counts[i] > 0)
            emit eventFired(names_[i], static_cast<int>(counts[i]));
}

} // namespace db
