/*
 * Lays out a window's filter panels in rows of splitters and carries their order and widths from
 * one run to the next. A window adds its panels first, then calls restore, which reads the stored
 * places, keeps them in stored_ and applies them; save later lays the current places over stored_
 * and writes the result to the same kind of store. Panels are matched by object name throughout,
 * so a panel without a name is not saved. Exceptions while reading or writing end in a message and
 * do not reach the caller.
 */
#include "widgets/FilterPanels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "base/Excepciones.h"
#include "core/Configuracion.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "platform/Registry.h"
#include "widgets/GridStore.h"
#include "widgets/GridView.h"

namespace widgets {

namespace {

QString nombrePaneles(const QString& window) { return window + QStringLiteral(".Paneles"); }
QString clave(const QString& window) { return KeyInicial + QLatin1Char('\\') + window; }

} // namespace

FilterPanels::FilterPanels(QWidget* parent) : QWidget(parent)
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
}

FilterPanels::~FilterPanels() = default;

void FilterPanels::addPanel(int row, QWidget* panel, int stretch)
{
    // A row number past the end creates the rows in between as well, so row 2 on an empty bar
    // makes three splitters, two of them still empty.
    while (rows_.size() <= row) {
        auto* s = new QSplitter(Qt::Horizontal, this);
        s->setObjectName(QStringLiteral("filaPaneles%1").arg(rows_.size()));
        s->setChildrenCollapsible(false);
        s->setHandleWidth(6);
        static_cast<QVBoxLayout*>(layout())->addWidget(s);
        rows_ << s;
    }
    QSplitter* s = rows_[row];
    s->addWidget(panel);
    s->setStretchFactor(s->indexOf(panel), stretch);
}

QMap<QString, FilterPanels::Placement> FilterPanels::placements() const
{
    QMap<QString, Placement> places;
    for (QSplitter* s : rows_) {
        const QList<int> sizes = s->sizes();
        for (int i = 0; i < s->count(); ++i) {
            QWidget* w = s->widget(i);
            // A hidden panel takes no room in the splitter; leaving it out lets save keep the
            // width stored for it.
            if (w->objectName().isEmpty() || w->isHidden()) continue;
            // One map serves all the rows, so two panels with the same name would overwrite each
            // other even in different rows.
            places.insert(w->objectName(), {w->x(), sizes.value(i)});
        }
    }
    return places;
}

void FilterPanels::applyPlacements(const QMap<QString, Placement>& places)
{
    for (QSplitter* s : rows_) {
        // The row's panels by their stored left edges; those not stored keep their turn.
        QList<QWidget*> panels;
        for (int i = 0; i < s->count(); ++i) panels << s->widget(i);
        QList<QWidget*> ordered = panels;
        std::stable_sort(ordered.begin(), ordered.end(), [&](QWidget* a, QWidget* b) {
            const auto pa = places.constFind(a->objectName()), pb = places.constFind(b->objectName());
            if (pa == places.constEnd() || pb == places.constEnd()) return false;
            return pa->left < pb->left;
        });
        // insertWidget moves a panel that is already in the splitter, and working from the left
        // leaves the positions before i final. Stored lefts of 300, 0 and 150 for A, B and C give
        // the order B, C, A.
        for (int i = 0; i < ordered.size(); ++i)
            if (s->widget(i) != ordered[i]) s->insertWidget(i, ordered[i]);
        // Read after the moves, so that each index means the panel now standing there.
        QList<int> sizes = s->sizes();
        for (int i = 0; i < s->count(); ++i) {
            const auto p = places.constFind(s->widget(i)->objectName());
            if (p != places.constEnd() && p->width > 0 && !s->widget(i)->isHidden()) sizes[i] = p->width;
        }
        // QSplitter shares out the difference when the widths do not add up to its own, so stored
        // widths act as proportions in a window of another size.
        s->setSizes(sizes);
    }
}

QByteArray FilterPanels::toBytes(const QMap<QString, Placement>& places)
{
    QJsonObject o;
    for (auto i = places.constBegin(); i != places.constEnd(); ++i) o.insert(i.key(), QJsonArray{i->left, i->width});
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QMap<QString, FilterPanels::Placement> FilterPanels::fromBytes(const QByteArray& bytes)
{
    QMap<QString, Placement> places;
    const QJsonDocument d = QJsonDocument::fromJson(bytes);
    if (!d.isObject()) return places;
    const QJsonObject o = d.object();
    for (auto i = o.constBegin(); i != o.constEnd(); ++i) {
        const QJsonArray a = i->toArray();
        if (a.size() != 2 || !a[0].isDouble() || !a[1].isDouble()) continue;
        places.insert(i.key(), {a[0].toInt(), a[1].toInt()});
    }
    return places;
}

void FilterPanels::restore(TContextoSesion* session, const QString& window)
{
    // Set before anything can fail or return, since save needs the session and the name even when
    // nothing was stored yet. The session is kept as a bare pointer and must still exist when save
    // runs.
    session_ = session;
    window_ = window;
    restored_ = true;
    stored_.clear();
    if (window.isEmpty()) return;
    try {
        if (session && GridView::storesPerUser(*session)) {
            const TDmUsuarioConfiguracion usuario(session->Conexion(), session->EmpresaCodigo(), session->Usuario);
            stored_ = fromBytes(usuario.EstadoGrid(nombrePaneles(window)));
        } else {
            const platform::Registry r(platform::Registry::Root::CurrentUser);
            if (!r.error().isEmpty()) return;
            const QString k = clave(window);
            for (const QString& v : r.valueNames(k)) {
                // Each panel is found through its width value: "Fecha.Width" loses its 6-character
                // ending and gives Fecha, taken only when "Fecha.Left" exists too.
                if (!v.endsWith(QStringLiteral(".Width"), Qt::CaseInsensitive)) continue;
                const QString panel = v.chopped(6);
                if (!r.valueExists(k, panel + QStringLiteral(".Left"))) continue;
                stored_.insert(panel, {r.readInteger(k, panel + QStringLiteral(".Left")), r.readInteger(k, v)});
            }
        }
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("No se ha podido leer la configuración de los filtros:\r\n") + TextoExcepcion(e));
        return;
    }
    applyPlacements(stored_);
}

void FilterPanels::save()
{
    if (!restored_ || window_.isEmpty()) return;
    QMap<QString, Placement> places = stored_;
    const QMap<QString, Placement> now = placements();
    for (auto i = now.constBegin(); i != now.constEnd(); ++i) places.insert(i.key(), i.value());
    try {
        if (session_ && GridView::storesPerUser(*session_)) {
            TDmUsuarioConfiguracion usuario(session_->Conexion(), session_->EmpresaCodigo(), session_->Usuario);
            usuario.ActualizaGrid(nombrePaneles(window_), toBytes(places));
        } else {
            platform::Registry r(platform::Registry::Root::CurrentUser);
            if (!r.error().isEmpty()) {
                RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("No se guarda la configuración de los filtros: ") + r.error());
                return;
            }
            const QString k = clave(window_);
            for (auto i = places.constBegin(); i != places.constEnd(); ++i) {
                r.writeInteger(k, i.key() + QStringLiteral(".Left"), i->left);
                r.writeInteger(k, i.key() + QStringLiteral(".Width"), i->width);
            }
        }
        // Updated only after the write went through, so an exception leaves stored_ as it was last
        // read or written.
        stored_ = places;
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("No se ha podido guardar la configuración de los filtros:\r\n") + TextoExcepcion(e));
    }
}

} // namespace widgets
