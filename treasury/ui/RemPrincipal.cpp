/*
 * Lists the company's remittances and passes each action on to the remittance window.
 * TDMRemPrincipal runs the query, and TFrmRemPrincipal shows its rows and reacts to the toolbar.
 * The actions do not build that window themselves: they call the functions held by
 * AperturaRemesa(), after disponible has checked that the one needed is set and that no remittance
 * is open. Each call takes along the callback from refrescar, through which the list is refreshed
 * later.
 */
#include "treasury/ui/RemPrincipal.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QToolBar>

#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "core/ui/UtilidadesVentanas.h"
#include "treasury/ui/AperturaRemesa.h"
#include "treasury/ui/ContaRemesas.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace treasury {

namespace {

const QString kCodigo = QStringLiteral("CODIGO");

// Amounts as "#,##0.00".
void Importes(db::RecordSet& r, const QStringList& campos)
{
    // Null shows as empty, not as zero. A value that does not arrive as Currency is parsed from
    // its text, and text that cannot be parsed is shown unchanged.
    for (const QString& campo : campos)
        r.onGetText(campo, [](const db::RecordSet&, const QVariant& v) -> QString {
            if (!v.isValid() || v.isNull()) return QString();
            if (v.metaType() == QMetaType::fromType<Currency>()) return FormateaImporte(v.value<Currency>(), 2);
            const std::optional<Currency> c = Currency::parse(v.toString().toStdString());
            return c ? FormateaImporte(*c, 2) : v.toString();
        });
}

} // namespace

TDMRemPrincipal::TDMRemPrincipal(TContextoSesion& sesion) : sesion_(sesion) {}

void TDMRemPrincipal::Abre()
{
    remesas_.close();
    // The left joins keep a remittance whose instrument or bank is not found, with an empty name.
    // Banks are matched by company and code together. A state other than 0, 1 or 2 gets an empty
    // text.
    remesas_.setSelectSql(QStringLiteral(
        "SELECT R.CODIGO, M.NOMBRE AS MEDIOPAGONOMBRE, B.ENTIDAD AS BANCONOMBRE, "
        "CAST(CASE R.ESTADO WHEN 0 THEN 'Pendiente' WHEN 1 THEN 'Generada' WHEN 2 THEN 'Confirmada' ELSE '' END AS VARCHAR(50)) AS STRESTADO, "
        "R.FECHACREACION, R.FECHAIMPGEN, R.FECHACARGO, R.TOTAL, R.GASTOS, R.ASIENTO, R.MEDIOPAGO, R.ESTADO, R.DESTINO, R.EMPRESA "
        "FROM REMESA R LEFT JOIN MEDIOPAGO M ON M.CODIGO = R.MEDIOPAGO "
        "LEFT JOIN CUENTASBANCOSEMPRESA B ON B.EMPRESA = R.EMPRESA AND B.CODIGO = R.DESTINO "
        "WHERE R.EMPRESA = :EMPRESA ORDER BY R.EMPRESA, R.CODIGO"));
    remesas_.setParam(QStringLiteral("EMPRESA"), sesion_.EmpresaCodigo());
    // EMPRESA has no title because configuraRejilla withholds that column from the grid.
    const std::pair<const char*, const char*> titulos[] = {
        {"CODIGO", "Código"},         {"MEDIOPAGONOMBRE", "Instrumento"}, {"BANCONOMBRE", "Banco destino"},
        {"STRESTADO", "Estado"},      {"FECHACREACION", "Creación"},      {"FECHAIMPGEN", "Imp./Gen."},
        {"FECHACARGO", "Cargo"},      {"TOTAL", "Total"},                 {"GASTOS", "Gastos"},
        {"ASIENTO", "Asiento"},       {"MEDIOPAGO", "Cód. instrumento"},  {"ESTADO", "Cód. estado"},
        {"DESTINO", "Cód. banco"}};
    // Read on demand, a batch of rows as the grid scrolls.
    remesas_.setFetchBatch(200);
    remesas_.open(sesion_.Conexion());
    // Field names are plain ASCII, but the titles carry accents and so are read as UTF-8.
    for (const auto& [campo, titulo] : titulos) remesas_.setLabel(QString::fromLatin1(campo), QString::fromUtf8(titulo));
    Importes(remesas_, {QStringLiteral("TOTAL"), QStringLiteral("GASTOS")});
}

TFrmRemPrincipal::TFrmRemPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), modulo_(std::make_unique<TDMRemPrincipal>(sesion))
{
    setObjectName(QStringLiteral("FrmRemPrincipal"));
    setWindowTitle(QStringLiteral("Remesas"));
    generar = new QAction(QStringLiteral("Generar"), this);
    toolBar()->insertAction(exportar, generar);
    buscar = new QAction(QStringLiteral("&Buscar"), this);
    buscar->setVisible(false);
    toolBar()->insertAction(exportar, buscar);
    connect(generar, &QAction::triggered, this, [this] {
        // Several rows can be selected, but generating works on the current one alone. Without a
        // current row nothing happens, not even a message.
        const QVariantMap key = currentKey();
        if (key.isEmpty() || !disponible("generar")) return;
        BloqueaRedibujoMDI();
        AperturaRemesa().generar(this, key.value(kCodigo).toInt(), refrescar());
        DesbloqueaRedibujoMDI();
    });
    // The query is opened before the grid gets its records, and the grid is set up last because
    // columnOf needs the columns to exist.
    modulo_->Abre();
    setRecords(&modulo_->Remesas(), {kCodigo});
    configuraRejilla();
}

TFrmRemPrincipal::~TFrmRemPrincipal() = default;

void TFrmRemPrincipal::configuraRejilla()
{
    widgets::GridView* g = grid();
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    db::RecordSet& r = modulo_->Remesas();
    for (const char* campo : {"MEDIOPAGO", "ESTADO", "DESTINO"}) g->setColumnHidden(g->columnOf(QString::fromLatin1(campo)), true);
    g->withholdColumn(QStringLiteral("EMPRESA"));
    g->setFooterSums({QStringLiteral("TOTAL"), QStringLiteral("GASTOS")});
    g->setColumnWidth(g->columnOf(QStringLiteral("MEDIOPAGONOMBRE")), 160);
    g->setColumnWidth(g->columnOf(QStringLiteral("BANCONOMBRE")), 180);
    // Pending in light red, confirmed in light green.
    g->setRowStyle([](const db::RecordSet& rs, int fila) {
        widgets::RowStyle s;
        const QVariant e = rs.valueAt(fila, rs.fieldIndex(QStringLiteral("ESTADO")));
        // The null check matters: toInt() of a null state gives 0, which would colour the row as
        // pending. State 1 and other values keep the normal background.
        if (!e.isNull() && e.toInt() == 0) s.background = QColor(255, 153, 153);
        else if (!e.isNull() && e.toInt() == 2) s.background = QColor(119, 221, 119);
        return s;
    });
    Q_UNUSED(r)
    g->takeDefaultLayout();
}

// Tells whether the named action can run; the caller runs it. An open remittance window is brought
// to the front and the answer is a silent false, while an opener that is not set gives a warning.
// A name other than the three compared is taken as "generar".
bool TFrmRemPrincipal::disponible(const char* que)
{
    const TAperturaRemesa& a = AperturaRemesa();
    if (a.alFrente && a.alFrente()) return false;
    const bool hay = !qstrcmp(que, "nueva") ? bool(a.nueva) : !qstrcmp(que, "modificar") ? bool(a.modificar)
                   : !qstrcmp(que, "eliminar") ? bool(a.eliminar) : bool(a.generar);
    if (!hay) MensajeAviso(QStringLiteral("La ventana de remesas no está disponible."), true);
    return hay;
}

std::function<void(const QVariant&)> TFrmRemPrincipal::refrescar()
{
    // The callback may be called after this list has been closed; the QPointer is then null and
    // the call does nothing.
    QPointer<TFrmRemPrincipal> yo(this);
    return [yo](const QVariant& clave) {
        if (yo) yo->RefrescaRemesas(clave);
    };
}

void TFrmRemPrincipal::RefrescaRemesas(const QVariant& clave)
{
    // A key of 15 becomes {CODIGO: 15}; a null or invalid one keeps the row that is current now.
    refresh(clave.isNull() || !clave.isValid() ? currentKey() : QVariantMap{{kCodigo, clave}});
}

void TFrmRemPrincipal::createRecord()
{
    if (disponible("nueva")) AperturaRemesa().nueva(this, refrescar());
}

void TFrmRemPrincipal::editRecord(const QVariantMap& key)
{
    // The key is tested first, so that with no row chosen disponible neither warns nor raises a
    // window.
    if (!key.isEmpty() && disponible("modificar")) AperturaRemesa().modificar(this, key.value(kCodigo).toInt(), refrescar());
}

void TFrmRemPrincipal::deleteRecord(const QVariantMap& key)
{
    if (!key.isEmpty() && disponible("eliminar")) AperturaRemesa().eliminar(this, key.value(kCodigo).toInt(), refrescar());
}

TFrmRemPrincipal* AbreRemesas(TContextoSesion& sesion)
{
    return widgets::openOnce<TFrmRemPrincipal>(QStringLiteral("FrmRemPrincipal"), [&]() -> TFrmRemPrincipal* {
        auto* w = new TFrmRemPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanasRemesas()
{
    widgets::registerOpener(QStringLiteral("FrmRemPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreRemesas(dm->Contexto()) : nullptr;
    });
    widgets::registerOpener(QStringLiteral("FrmContaRemesas"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        TFrmContaRemesas w(dm->Contexto(), QApplication::activeWindow());
        w.exec();
        // The posting dialog is modal and has already finished here, so there is no window to hand
        // back.
        return nullptr;
    });
}

} // namespace treasury
