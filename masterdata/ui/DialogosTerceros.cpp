/*
 * Gives customers and carriers a common listing dialog and two search dialogs, whose data come
 * from derived classes or a function they pass. The listing validates its filter and orders, has
 * the derived class open the records and name them to the printer, and then prints with the chosen
 * model. The searches supply a record set to the base search dialog, or nullptr when refused, and
 * take over the values of the row picked. A listing dialog must go through monta before use,
 * because its constructor creates the editors but neither lays them out nor fills the models.
 */
#include "masterdata/ui/DialogosTerceros.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "masterdata/ui/AyudasFichas.h"
#include "output/ImpresionModelo.h"
#include "widgets/GridView.h"

namespace masterdata {

using namespace fichas;

const QString kValorIncorrectoListado = QStringLiteral("Debe introducir un valor correcto para realizar la búsqueda.");

// An empty description leaves the printer's parameter alone, so a caller may set it beforehand, as
// the listing dialog does.
bool ImprimeListado(TContextoSesion& sesion, TVelMultiprint& impresora, int tipo, int modelo, const QString& descripcion,
                    TVelOutputPrinter destino, const QString& fichero)
{
    if (!descripcion.isEmpty()) impresora.SetReportParam(QStringLiteral("PTextoDescripcionListado"), descripcion);
    impresora.ZoomFactor = sesion.Empresa().UsuarioZoomFactor;
    PedidoImpresion pedido;
    pedido.codigoTipo = tipo;
    pedido.modelo = modelo;
    pedido.destino = destino;
    pedido.fichero = fichero;
    return ImprimeConModelo(impresora, sesion.Conexion(), sesion.EmpresaCodigo(), pedido);
}

namespace {

// A whole number typed in a box; nullopt for an empty box or anything else.
std::optional<int> entero(const QLineEdit* e)
{
    // The flag tells a typed 0 from text that is no number; an empty box and a value too large for
    // an int both fail.
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

// ---- listing ----

TfrmListadoTerceros::TfrmListadoTerceros(TContextoSesion& sesion, const TextosListado& textos, QWidget* parent)
    : QDialog(parent), sesion_(&sesion), textos_(textos)
{
    setObjectName(textos.nombreObjeto);
    setWindowTitle(textos.titulo);
    filtro = new QComboBox(this);
    filtro->addItems(textos.filtros);
    filtro->setCurrentIndex(textos.filtroInicial);
    de = new QLineEdit(textos.deInicial, this);
    a = new QLineEdit(textos.aInicial, this);
    // Nine digits at most keep the value within an int (999999999 is below 2147483647). The
    // pattern also lets the box be empty, which is caught when printing.
    for (QLineEdit* e : {de, a}) e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), e));
    modelo = new QComboBox(this);
    orden1 = new QComboBox(this);
    orden2 = new QComboBox(this);
    for (QComboBox* o : {orden1, orden2}) {
        o->setEditable(textos.ordenesEditables);
        if (!textos.ordenesEditables) o->addItem(QString());
        o->addItems({QStringLiteral("CIF/NIF"), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")});
        // Adding items to a combo selects the first one, so the choice is cleared: an editable
        // order starts blank, and a fixed one goes to its empty item just below.
        o->setCurrentIndex(-1);
        if (!textos.ordenesEditables) o->setCurrentIndex(0);
    }
    if (!textos.orden1Inicial.isEmpty()) orden1->setCurrentText(textos.orden1Inicial);
}

// Called by the derived class once it has built its record chooser, which is kept to switch its
// row and to receive the focus. The models get no empty first item, so the first model starts out
// chosen.
void TfrmListadoTerceros::monta(QWidget* tercero, const db::RecordSet& modelos)
{
    tercero_ = tercero;
    llena(modelo, modelos, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), false);
    auto* f = new QFormLayout(this);
    f->addRow(textos_.etiquetaFiltro, filtro);
    f->addRow(textos_.etiquetaDe, de);
    f->addRow(textos_.etiquetaA, a);
    f->addRow(textos_.etiquetaTercero, tercero);
    f->addRow(textos_.etiquetaModelo, modelo);
    f->addRow(textos_.etiquetaOrden1, orden1);
    f->addRow(textos_.etiquetaOrden2, orden2);
    // Index 0 is the code range and shows both code boxes; another index shows the record chooser
    // instead. Imprime reads the filter by the same rule.
    auto muestraFiltro = [this, f] {
        const bool codigo = filtro->currentIndex() == 0;
        f->setRowVisible(de, codigo);
        f->setRowVisible(a, codigo);
        f->setRowVisible(tercero_, !codigo);
    };
    connect(filtro, &QComboBox::currentIndexChanged, this, muestraFiltro);
    // Run once by hand, because the initial filter was set before the signal was connected.
    muestraFiltro();
    auto* botones = new QHBoxLayout;
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    aceptar->setDefault(true);
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    f->addRow(botones);
    connect(aceptar, &QPushButton::clicked, this, [this] {
        // An exception must not escape into Qt's event loop, so a failure while opening or
        // printing is told here and the dialog stays open.
        try {
            Imprime(outPrinterPreview);
        } catch (const std::exception& e) {
            MensajeError(TextoExcepcion(e), true);
        }
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmListadoTerceros::Imprime(TVelOutputPrinter destino, const QString& fichero)
{
    const FiltroListado tipo = filtro->currentIndex() == 0 ? FiltroListado::Codigo : FiltroListado::Nombre;
    // The values the chosen filter does not use stay at 0 and are passed on like that.
    int desde = 0, hasta = 0, codigo = 0;
    if (tipo == FiltroListado::Codigo) {
        const auto d = entero(de), h = entero(a);
        // Both ends are required. With "100" and an empty second box the focus goes to the second;
        // with both empty it goes to the first.
        if (!d || !h) {
            MensajeAviso(kValorIncorrectoListado, true);
            (d ? a : de)->setFocus();
            return false;
        }
        desde = *d;
        hasta = *h;
    } else {
        codigo = terceroElegido();
        if (codigo <= 0) {
            MensajeAviso(kValorIncorrectoListado, true);
            tercero_->setFocus();
            return false;
        }
    }
    const auto o1 = OrdenListadoDeTexto(orden1->currentText());
    const auto o2 = OrdenListadoDeTexto(orden2->currentText());
    // Both orders are checked before the listing is opened, the first one first, and the focus
    // goes to the combo at fault. Past this loop both optionals hold a value, which the
    // dereferences below rely on.
    for (const auto& [orden, combo] : {std::pair{o1, orden1}, std::pair{o2, orden2}})
        if (!orden) {
            MensajeAviso(QStringLiteral("El criterio de ordenación \"%1\" no es válido: elija CIF/NIF, CODIGO o NOMBRE.")
                             .arg(combo->currentText().trimmed()),
                         true);
            combo->setFocus();
            return false;
        }
    db::RecordSet& listado = abreListado(tipo, desde, hasta, codigo, *o1, *o2);
    TVelMultiprint impresora;
    // The printer is local to this call, so the records are handed to it again for each printing.
    datasets(impresora, listado);
    impresora.SetReportParam(QStringLiteral("PTextoDescripcionListado"), descripcion(tipo, desde, hasta, nombreTercero()));
    // The description goes empty because the parameter was set just above. A combo without models
    // gives 0 as the model, which stands for the default or the user's choice.
    return ImprimeListado(*sesion_, impresora, tipoInforme(), modelo->currentData().toInt(), QString(), destino, fichero);
}

// ---- search by a column ----

TfrmBusquedaTercero::TfrmBusquedaTercero(const QString& titulo, const QStringList& criterios, int criterio, const QStringList& columnas,
                                         Busca busca, QWidget* parent)
    : widgets::SearchDialog(titulo, parent), rejilla(resultGrid()), columnas_(columnas), busca_(std::move(busca))
{
    // The function passed in receives the position of the chosen criterion, so the order of the
    // captions must match what it expects.
    buscarPor = addChoice(QStringLiteral("Buscar por:"), criterios, criterio);
    texto = addText(QStringLiteral("Búsqueda:"));
}

db::RecordSet* TfrmBusquedaTercero::search() { return busca_(buscarPor->currentIndex(), texto->text()); }

// Copies the values into public fields, so the caller can read them once the dialog has closed.
void TfrmBusquedaTercero::picked(int fila)
{
    Codigo = rejilla->cellValue(fila, QStringLiteral("CODIGO")).toInt();
    Email = rejilla->cellValue(fila, QStringLiteral("EMAIL")).toString();
}

// ---- e-mail search ----

TfrmBusquedaCorreos::TfrmBusquedaCorreos(db::Connection& conexion, const QString& propietarios, const QVariantMap& parametros,
                                         const QString& titulo, const QString& etiquetaPropietario, QWidget* parent)
    : widgets::SearchDialog(titulo, parent), grid(resultGrid())
{
    abreConsulta(propietarios_, conexion, propietarios, parametros);
    propietario = new QComboBox(this);
    // The empty first item carries no code, which reads as 0 in the search and means every owner.
    llena(propietario, propietarios_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    fields()->addRow(etiquetaPropietario, propietario);
    email = addText(QStringLiteral("Email:"));
    nombre = addText(QStringLiteral("Nombre contacto:"));
    finish(620, 460);
    // Connected last, so that filling the combo during construction starts no search.
    connect(propietario, &QComboBox::currentIndexChanged, this, &TfrmBusquedaCorreos::Buscar);
}

void TfrmBusquedaCorreos::EstablecePropietario(int codigo)
{
    // An unknown code falls back to the empty item. Moving to another owner searches at once
    // through the signal; choosing the one already shown emits nothing and so searches nothing.
    const int i = propietario->findData(codigo);
    propietario->setCurrentIndex(i < 0 ? 0 : i);
}

db::RecordSet* TfrmBusquedaCorreos::search()
{
    // The derived class keeps the rows found, and its record set is lent only when the search was
    // carried out.
    return busca(propietario->currentData().toInt(), email->text(), nombre->text()) ? &resultado() : nullptr;
}

} // namespace masterdata
