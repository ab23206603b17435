/*
 * Turns the state of the controls into a TBusquedaViaje, runs it on the data module's search set
 * and returns the double-clicked row as a trip key. The criterion drives the rest:
 * criterioCambiado decides which input is visible, closes the former result and loads the list
 * behind the lookup, then Buscar sends what Busqueda() reads and binds the grid to the result.
 * Elige copies the key out of the grid and accepts the dialog, which EligeViaje reduces to year
 * and number. The search set belongs to the caller's module, so that module must outlive the
 * window.
 */
#include "trips/ui/ViajesBusqueda.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "trips/DModViajes.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace trips {

namespace {
// Used both to fill the year list and to recognise the choice in Busqueda(), so the two must keep
// sharing one text.
const QString kTodos = QStringLiteral("Todos");
}

TfrmViajesBusqueda::TfrmViajesBusqueda(TDMViajes& dm, QWidget* parent)
    : QDialog(parent),
      buscarPor(new QComboBox(this)),
      texto(new QLineEdit(this)),
      lookup(new widgets::TVelEditComboButton(this)),
      desde(new widgets::DateBox(reloj::hoy().addDays(-60), this)),
      hasta(new widgets::DateBox(reloj::hoy(), this)),
      ano(new QComboBox(this)),
      btnBuscar(new QPushButton(QStringLiteral("Buscar"), this)),
      rejilla(new widgets::GridView(this)),
      dm_(&dm)
{
    setObjectName(QStringLiteral("frmViajesBusqueda"));
    setWindowTitle(QStringLiteral("Búsqueda de transportes"));
    buscarPor->setObjectName(QStringLiteral("cbBuscarPor"));
    texto->setObjectName(QStringLiteral("edtBusqueda"));
    lookup->setObjectName(QStringLiteral("vecBusqueda"));
    ano->setObjectName(QStringLiteral("cbAno"));
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    // The item position is cast straight to TCriterioBusquedaViaje, so the texts must stay in the
    // order of the enum values.
    buscarPor->addItems(TextosCriterioBusquedaViaje());
    buscarPor->setCurrentIndex(int(TCriterioBusquedaViaje::Codigo));
    for (QDateEdit* d : {desde, hasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    for (int a : dm.AnosViajes()) ano->addItem(QString::number(a));
    ano->addItem(kTodos);
    const int actual = ano->findText(QString::number(reloj::hoy().year()));
    ano->setCurrentIndex(actual >= 0 ? actual : ano->count() - 1);
    btnBuscar->setDefault(true);
    btnBuscar->setAutoDefault(true);

    // COALESCE keeps one missing name part from making the whole name null, and TRIM drops the
    // blanks left at the ends: 'Ana' without surnames gives 'Ana'. ORDER BY 2 sorts by that full
    // name. The query is opened when the driver criterion is chosen.
    conductores_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, TRIM(COALESCE(NOMBRE, '') || ' ' || COALESCE(APELLIDO1, '') || ' ' || COALESCE(APELLIDO2, '')) AS NOMCOMPLETO "
        "FROM CONDUCTORES WHERE EMPRESA = :EMPRESA ORDER BY 2"));
    conductores_.setParam(QStringLiteral("EMPRESA"), dm.Sesion().EmpresaCodigo());

    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("Buscar por:"), this));
    fila->addWidget(buscarPor);
    fila->addWidget(new QLabel(QStringLiteral("Búsqueda:"), this));
    fila->addWidget(texto, 1);
    fila->addWidget(lookup, 1);
    fila->addWidget(desde);
    auto* a = new QLabel(QStringLiteral("a"), this);
    a->setObjectName(QStringLiteral("lblA"));
    fila->addWidget(a);
    fila->addWidget(hasta);
    fila->addWidget(new QLabel(QStringLiteral("Año:"), this));
    fila->addWidget(ano);
    fila->addWidget(btnBuscar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(fila);
    v->addWidget(rejilla, 1);
    resize(760, 420);

    connect(buscarPor, &QComboBox::currentIndexChanged, this, &TfrmViajesBusqueda::criterioCambiado);
    connect(btnBuscar, &QPushButton::clicked, this, [this] { Buscar(); });
    connect(texto, &QLineEdit::returnPressed, this, [this] { Buscar(); });
    connect(rejilla, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { Elige(i.row()); });
    // The initial index was set before the signal was connected, so the first layout of the inputs
    // has to be asked for here.
    criterioCambiado();
}

TfrmViajesBusqueda::~TfrmViajesBusqueda() = default;

void TfrmViajesBusqueda::criterioCambiado()
{
    using C = TCriterioBusquedaViaje;
    const auto c = C(buscarPor->currentIndex());
    const bool fechas = c == C::FechaCarga || c == C::FechaEntrega;
    const bool esLookup = c == C::Cliente || c == C::Conductor || c == C::Transportista;
    texto->clear();
    texto->setVisible(!fechas && !esLookup);
    lookup->setVisible(esLookup);
    desde->setVisible(fechas);
    hasta->setVisible(fechas);
    // The result is used without a null check, so the name must match the one given to the label
    // in the constructor, and the label must exist before the first call.
    findChild<QLabel*>(QStringLiteral("lblA"))->setVisible(fechas);
    dm_->Busqueda().close();
    if (c == C::Cliente) {
        dm_->RefrescarClientes();
        lookup->SetLookup(&dm_->Clientes(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    } else if (c == C::Transportista) {
        dm_->RefrescarTransportista();
        lookup->SetLookup(&dm_->Transportistas(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    } else if (c == C::Conductor) {
        conductores_.open(dm_->Sesion().Conexion());
        lookup->SetLookup(&conductores_, QStringLiteral("CODIGO"), QStringLiteral("NOMCOMPLETO"));
    }
    // Clears the code left from the former criterion, so that a customer's code is not searched as
    // a driver's.
    lookup->SetValue(QString());
}

TBusquedaViaje TfrmViajesBusqueda::Busqueda() const
{
    TBusquedaViaje b;
    b.criterio = TCriterioBusquedaViaje(buscarPor->currentIndex());
    b.texto = texto->text();
    b.codigo = lookup->Value().trimmed().toInt();
    b.desde = desde->date();
    b.hasta = hasta->date();
    b.ano = ano->currentText() == kTodos ? 0 : ano->currentText().toInt();
    return b;
}

bool TfrmViajesBusqueda::Buscar()
{
    try {
        dm_->Busca(Busqueda());
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return false;
    }
    // Hiding columns and setting titles is done when the grid first gets this set; later searches
    // just hand the same set over again to show the new rows.
    if (rejilla->records() != &dm_->Busqueda()) {
        rejilla->setRecords(&dm_->Busqueda());
        db::RecordSet& r = dm_->Busqueda();
        const QStringList visibles = {QStringLiteral("CODIGO"), QStringLiteral("CLIENTENOMBRE"), QStringLiteral("FECHAESTIMADACARGA")};
        const QList<QPair<QString, QString>> titulos = {
            {QStringLiteral("CODIGO"), QStringLiteral("Código")}, {QStringLiteral("CLIENTENOMBRE"), QStringLiteral("Cliente")},
            {QStringLiteral("FECHAESTIMADACARGA"), QStringLiteral("Fecha carga")}};
        for (int c = 0; c < r.fieldCount(); ++c) rejilla->setColumnHidden(c, !visibles.contains(r.fieldDef(c).name, Qt::CaseInsensitive));
        for (const auto& [campo, titulo] : titulos)
            if (rejilla->columnOf(campo) >= 0) rejilla->model()->setHeaderData(rejilla->columnOf(campo), Qt::Horizontal, titulo);
    } else {
        rejilla->setRecords(&dm_->Busqueda());
    }
    return true;
}

// Takes a row as displayed, not a position in the record set. EMPRESA and ANO come from columns
// that Buscar hides, so the search must keep returning them. A row out of range leaves the dialog
// open and the selection untouched.
void TfrmViajesBusqueda::Elige(int filaMostrada)
{
    if (filaMostrada < 0 || filaMostrada >= rejilla->shownRowCount()) return;
    ViajeSeleccionado = TIdViajeLista{};
    ViajeSeleccionado.Empresa = rejilla->cellValue(filaMostrada, QStringLiteral("EMPRESA")).toInt();
    ViajeSeleccionado.Ano = rejilla->cellValue(filaMostrada, QStringLiteral("ANO")).toInt();
    ViajeSeleccionado.Numero = rejilla->cellValue(filaMostrada, QStringLiteral("CODIGO")).toInt();
    accept();
}

std::optional<std::pair<int, int>> EligeViaje(TContextoSesion& sesion, QWidget* parent)
{
    // Declared before the window, so it is destroyed after it: the window holds a pointer to this
    // module and its grid shows the module's search set.
    TDMViajes dm(sesion);
    TfrmViajesBusqueda w(dm, parent);
    if (w.exec() != QDialog::Accepted || w.ViajeSeleccionado.Numero <= 0) return std::nullopt;
    return std::make_pair(w.ViajeSeleccionado.Ano, w.ViajeSeleccionado.Numero);
}

} // namespace trips
