/*
 * Drives the Firebird services manager: each action is described in a start block, sent over a
 * service attachment opened for it, and followed by polling for output. Backup, restore and the
 * property changes share one polling loop that hands text lines to a sink, while the backup stream
 * keeps its attachment open between reads and passes on raw bytes. Both loops parse tagged replies
 * and must tell three cases apart: output arrived, the engine is still working, or the service has
 * finished. Counting attachments goes through an ordinary connection and a query instead.
 */
#include "db/Services.h"

#include <ibase.h>
#include <cstring>
#include <vector>

#include "db/Fb.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace db {

using namespace Firebird;

namespace {

// A builder disposed of on every way out.
struct Xpb {
    IXpbBuilder* b;
    Xpb(fb::Status& st, unsigned kind)
        : b(fb::util()->getXpbBuilder(&st, kind, nullptr, 0))
    {
        st.check();
    }
    ~Xpb() { b->dispose(); }
    IXpbBuilder* operator->() { return b; }
};

// Returns an attachment that the caller must detach, which is why both callers hand it straight to
// a ServiceHandle. The password is left out of the block when empty.
IService* attachManager(const ConnectionParams& p)
{
    fb::Status st;
    Xpb spb(st, IXpbBuilder::SPB_ATTACH);
    spb->insertString(&st, isc_spb_user_name, p.user.toUtf8().constData());
    if (!p.password.isEmpty())
        spb->insertString(&st, isc_spb_password, p.password.toUtf8().constData());
    st.check();
    const QByteArray name = Services::managerName(p).toUtf8();
    IService* svc = fb::provider()->attachServiceManager(&st, name.constData(), spb->getBufferLength(&st),
                                                         spb->getBuffer(&st));
    st.check();
    return svc;
}

// Detaches on every way out; errors of the detach itself are of no use to the caller.
struct ServiceHandle {
    IService* svc;
    explicit ServiceHandle(IService* s) : svc(s) {}
    ~ServiceHandle()
    {
        fb::Status st;
        svc->detach(&st);
        // A successful detach also gives up the interface; after a failed one the reference is
        // still held and has to be released here.
        if (st.failed()) svc->release();
    }
};

// Lengths in the replies come low byte first: the bytes 0x10 0x02 give 0x0210, that is 528.
quint16 le16(const unsigned char* p) { return static_cast<quint16>(p[0] | (p[1] << 8)); }

// Starts the action and reads its output to the end. Once the sink has asked to stop, the rest
// of the output is read and dropped: the engine finishes and closes its files before this returns,
// so the caller may remove them.
bool run(const ConnectionParams& p, Xpb& start, const Services::LineSink& sink)
{
    ServiceHandle h(attachManager(p));
    fb::Status st;
    h.svc->start(&st, start->getBufferLength(&st), start->getBuffer(&st));
    st.check();

    // Wait at most one second for a line: tag, two-byte length, four-byte value.
    const unsigned char send[] = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};
    const unsigned char items[] = {isc_info_svc_line};
    std::vector<unsigned char> buf(16384);
    // Goes false once and stays so. From then on the sink is not called again, but the loop keeps
    // draining the output.
    bool wanted = true;
    for (;;) {
        h.svc->query(&st, sizeof send, send, sizeof items, items,
                     static_cast<unsigned>(buf.size()), buf.data());
        st.check();
        bool waiting = false, gotLine = false;
        const unsigned char* c = buf.data();
        const unsigned char* end = buf.data() + buf.size();
        // A reply is a run of tagged items closed by an end mark. Each length is checked against
        // what is left of the buffer before its bytes are touched.
        while (c < end && *c != isc_info_end) {
            const unsigned char tag = *c++;
            if (tag == isc_info_svc_line) {
                if (end - c < 2) break;
                const quint16 len = le16(c);
                c += 2;
                if (len > end - c) break;
                if (len > 0) {
                    gotLine = true;
                    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(c), len);
                    if (wanted && sink && !sink(line)) wanted = false;
                }
                c += len;
            } else if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready) {
                waiting = true;
            } else if (tag == isc_info_truncated) {
                // A truncated reply means there is more to fetch, so it counts as output and keeps
                // the outer loop asking.
                gotLine = true;
                break;
            } else {
                break;
            }
        }
        // Neither text nor a timeout in the reply means the service has finished. A timeout alone
        // means the engine is busy, and the loop asks again.
        if (!gotLine && !waiting) break;
        // Lets the caller answer the user while the engine works without output.
        if (waiting && !gotLine && wanted && sink && !sink(QString())) wanted = false;
    }
    return wanted;
}

// The action tag and the database path are common to all property changes; fill adds what differs.
// The empty sink discards output and cannot stop the run, so its result needs no check, and
// failures arrive as exceptions.
void setProperties(const ConnectionParams& p, const std::function<void(fb::Status&, Xpb&)>& fill)
{
    fb::Status st;
    Xpb start(st, IXpbBuilder::SPB_START);
    start->insertTag(&st, isc_action_svc_properties);
    start->insertString(&st, isc_spb_dbname, p.path.toUtf8().constData());
    fill(st, start);
    st.check();
    run(p, start, {});
}

} // namespace

// A server "host" gives "host:service_mgr"; without a server the plain name addresses the local
// engine.
QString Services::managerName(const ConnectionParams& params)
{
    return params.server.isEmpty() ? QStringLiteral("service_mgr") : params.server + QStringLiteral(":service_mgr");
}

bool Services::backup(const ConnectionParams& params, const QString& backupFile, const LineSink& sink)
{
    fb::Status st;
    Xpb start(st, IXpbBuilder::SPB_START);
    start->insertTag(&st, isc_action_svc_backup);
    start->insertString(&st, isc_spb_dbname, params.path.toUtf8().constData());
    start->insertString(&st, isc_spb_bkp_file, backupFile.toUtf8().constData());
    // Without this tag the engine reports no progress lines, and the sink would have no text to
    // receive.
    start->insertTag(&st, isc_spb_verbose);
    st.check();
    return run(params, start, sink);
}

bool Services::restore(const ConnectionParams& params, const QString& backupFile, const LineSink& sink)
{
    fb::Status st;
    Xpb start(st, IXpbBuilder::SPB_START);
    start->insertTag(&st, isc_action_svc_restore);
    start->insertString(&st, isc_spb_bkp_file, backupFile.toUtf8().constData());
    start->insertString(&st, isc_spb_dbname, params.path.toUtf8().constData());
    // The two flags travel in one bit mask, covering both a target that exists and one that does
    // not.
    start->insertInt(&st, isc_spb_options, isc_spb_res_replace | isc_spb_res_create);
    start->insertTag(&st, isc_spb_verbose);
    st.check();
    return run(params, start, sink);
}

// State kept between reads: the bytes of the latest reply, the position of the first one not yet
// handed out, and whether the service has finished. Destroying it detaches the service.
struct Services::BackupStream::Impl {
    ServiceHandle h;
    std::function<void()> idle;
    QByteArray pending;
    qsizetype at = 0;
    bool ended = false;
    explicit Impl(IService* s) : h(s) {}
};

// No verbose tag here, unlike in backup(): the output channel carries the bytes of the backup
// itself, and progress text has no place among them.
Services::BackupStream::BackupStream(const ConnectionParams& params, std::function<void()> idle)
{
    fb::Status st;
    Xpb start(st, IXpbBuilder::SPB_START);
    start->insertTag(&st, isc_action_svc_backup);
    start->insertString(&st, isc_spb_dbname, params.path.toUtf8().constData());
    start->insertString(&st, isc_spb_bkp_file, "stdout");
    st.check();
    d = new Impl(attachManager(params));
    d->idle = std::move(idle);
    d->h.svc->start(&st, start->getBufferLength(&st), start->getBuffer(&st));
    // The destructor does not run for an object whose constructor throws, so the attachment must
    // be freed here before check() raises the error.
    if (st.failed()) {
        delete d;
        st.check();
    }
}

Services::BackupStream::~BackupStream()
{
    delete d;
}

// Hands out what is left of the last reply and queries again only when that is used up. With 30000
// bytes pending and a max of 16384, two calls return 16384 and 13616, and the third asks the
// engine. A return shorter than max is therefore normal and does not mean the end.
qint64 Services::BackupStream::read(char* data, qint64 max)
{
    // Waits at most one second for data: tag, two-byte length, four-byte value.
    const unsigned char send[] = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};
    const unsigned char items[] = {isc_info_svc_to_eof};
    // Below 64 KB: the engine answers a larger buffer with "truncated" and no data.
    std::vector<unsigned char> buf(32000);
    while (d->at >= d->pending.size() && !d->ended) {
        fb::Status st;
        d->h.svc->query(&st, sizeof send, send, sizeof items, items, static_cast<unsigned>(buf.size()), buf.data());
        st.check();
        d->pending.clear();
        d->at = 0;
        bool more = false, waiting = false;
        const unsigned char* c = buf.data();
        const unsigned char* end = buf.data() + buf.size();
        while (c < end && *c != isc_info_end) {
            const unsigned char tag = *c++;
            if (tag == isc_info_svc_to_eof) {
                if (end - c < 2) break;
                const quint16 len = le16(c);
                c += 2;
                if (len > end - c) break;
                d->pending.append(reinterpret_cast<const char*>(c), len);
                c += len;
            } else if (tag == isc_info_truncated) {
                // Truncation without data must not be taken for the end, so it is remembered
                // separately.
                more = true;
                break;
            } else if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready) {
                waiting = true;
            } else {
                break;
            }
        }
        // The end is a reply with no data, no truncation and no timeout. Once set, later calls
        // return 0 without querying.
        if (d->pending.isEmpty() && !more && !waiting) d->ended = true;
        // Called after each reply without data, the closing one included.
        if (d->pending.isEmpty() && d->idle) d->idle();
    }
    const qint64 n = std::min<qint64>(max, d->pending.size() - d->at);
    // A max of 0 also gives 0, so a caller looking for the end must ask for at least one byte.
    if (n <= 0) return 0;
    std::memcpy(data, d->pending.constData() + d->at, static_cast<size_t>(n));
    d->at += n;
    return n;
}

// Opens a connection of its own, which CURRENT_CONNECTION then excludes from the count. The
// engine's system attachments are left out too, and a missing flag counts as an ordinary user.
int Services::otherAttachments(const ConnectionParams& params)
{
    Connection c;
    c.open(params);
    Transaction t(c, TransactionOptions{Isolation::ReadCommitted, true});
    Query q(t, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS "
                              "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND COALESCE(MON$SYSTEM_FLAG, 0) = 0"));
    q.execute();
    return q.next() ? q.field(0).asInt() : 0;
}

void Services::shutdownExclusive(const ConnectionParams& params)
{
    setProperties(params, [](fb::Status& st, Xpb& b) {
        const unsigned char mode = isc_spb_prp_sm_single;
        b->insertBytes(&st, isc_spb_prp_shutdown_mode, &mode, 1);
        // Zero seconds of grace: the engine does not wait for other attachments to leave.
        b->insertInt(&st, isc_spb_prp_attachments_shutdown, 0);
    });
}

// Undoes shutdownExclusive() by setting the normal mode, sent as a single byte like the shutdown
// mode.
void Services::bringOnline(const ConnectionParams& params)
{
    setProperties(params, [](fb::Status& st, Xpb& b) {
        const unsigned char mode = isc_spb_prp_sm_normal;
        b->insertBytes(&st, isc_spb_prp_online_mode, &mode, 1);
    });
}

} // namespace db
