/*
 * Shows and edits the accounting configuration of one company in three tabs: fiscal years,
 * configuration and sub-accounts. The window owns its accounting connection, general_, opened
 * before any widget is made; its context supplies the company name and the sub-account level used
 * to complete codes. Refresca reloads the three grids from record sets that stay open behind them,
 * and cargaConfiguracion fills the sub-account boxes and configuracion_, the copy
 * GuardaConfiguracion compares with to find changes. The saving methods validate first, offer to
 * create a missing sub-account, and then write in one transaction. InstalaVentanasContabilidad
 * connects the accounting library's messages and the program's window opener to this code.
 */
#include "accounting/ui/ConfigContable.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "accounting/EnlaceContable.h"
#include "accounting/ui/EmpresasCambioNivelDesglose.h"
#include "accounting/ui/Subcuenta.h"
#include "base/Excepciones.h"
#include "base/Reloj.h"
#include "core/DModPrincipal.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ledgrid/DModAsientos.h"
#include "ledgrid/DModConfig.h"
#include "ledgrid/DModEmpresas.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/DModSubcuentas.h"
#include "ledgrid/GeneralConexion.h"
#include "ledgrid/Ledgrid.h"
#include "ledgrid/MensajesLedgrid.h"
#include "ledgrid/UtilidadesLedgrid.h"
#include "widgets/GridView.h"
#include "widgets/GuardedAction.h"
#include "widgets/WindowRegistry.h"

namespace {

// The configuration's sub-account fields, in the order they are shown.
struct CampoConfiguracion {
    // Column of CONFIGURACION. It is also the key in campos and configuracion_ and the box's
    // object name, and it goes into the UPDATE as plain SQL text, so it must be a real column
    // name.
    const char* columna;
    // Read as UTF-8, since the labels carry accents, whereas the column names are read as Latin-1.
    const char* etiqueta;
};
// GuardaConfiguracion walks this list in order and stops at the first rejected field, so the order
// also decides which error the user sees first. A new entry needs its column in the table, as both
// the load and the save use it.
constexpr CampoConfiguracion kCampos[] = {
    {"SUBCTAVENTASGEN", "Ventas, régimen general:"},
    {"SUBCTAVENTASINT", "Ventas intracomunitarias:"},
    {"SUBCTAVENTASEXP", "Ventas, exportación:"},
    {"SUBCTAVENTASCAN", "Ventas, Canarias:"},
    {"SUBCTACOMPRASGEN", "Compras, régimen general:"},
    {"SUBCTACOMPRASINT", "Compras intracomunitarias:"},
    {"SUBCTACOMPRASEXP", "Compras, importación:"},
    {"SUBCTACOMPRASCAN", "Compras, Canarias:"},
    {"SUBCTACLIENTECONTADO", "Clientes de contado:"},
    {"SUBCTAGASTOSFINANCIEROS", "Gastos financieros:"},
    {"SUBCTASUPLIDOS", "Suplidos:"},
    {"SUBCTAPYG", "Pérdidas y ganancias:"},
    {"SUBCTAIRPFTRABAJADORES", "Retenciones de trabajadores:"},
    {"SUBCTAIRPFALQUILERES", "Retenciones de alquileres:"},
    {"SUBCTAIRPFPROFESIONALES", "Retenciones de profesionales:"},
    {"SUBCTAIRPFMODULOS", "Retenciones por módulos:"},
};

// The library's boxes and questions, shown by the program's dialogs.
int MensajeContable(void*, int tipo, const char* textoUtf8, int botonDefecto)
{
    const QString texto = QString::fromUtf8(textoUtf8 ? textoUtf8 : "");
    // Only 2 and 3 move the default button; any other number leaves it on the first one. The plain
    // notices ignore it, having a single button.
    const quint16 defecto = botonDefecto == 2 ? mbDefButton2 : botonDefecto == 3 ? mbDefButton3 : 0;
    switch (tipo) {
    case LEDGRID_MSG_INFO: Dialogos().messageBox(texto, mbOK | mbIconInformation); return 0;
    case LEDGRID_MSG_ERROR: Dialogos().messageBox(texto, mbOK | mbIconError); return 0;
    case LEDGRID_MSG_ALERTA: Dialogos().messageBox(texto, mbOK | mbIconWarning); return 0;
    // Two-button questions answer 1 for agreement and 0 for everything else, including a closed
    // box.
    case LEDGRID_MSG_SINO: return Dialogos().messageBox(texto, static_cast<quint16>(mbYesNo | defecto | mbIconQuestion)) == idYes ? 1 : 0;
    case LEDGRID_MSG_ACEPTARCANCELAR:
        return Dialogos().messageBox(texto, static_cast<quint16>(mbOKCancel | defecto | mbIconWarning)) == idOK ? 1 : 0;
    case LEDGRID_MSG_SINOCANCELAR: {
        // Yes, No, Cancel (the box's style 3).
        const int r = Dialogos().messageBox(texto, static_cast<quint16>(3 | defecto | mbIconQuestion));
        // The three-button question answers with the button's position instead: 0 is Yes, 1 is No
        // and 2 is anything else. Yes is therefore 0 here but 1 in the two-button question above.
        return r == idYes ? 0 : r == idNo ? 1 : 2;
    }
    default: Dialogos().messageBox(texto, mbOK); return 0;
    }
}

// Returns a connection already placed on the company and year, owned by the caller, or throws
// EVelmora with the connection's own error text. The folder is set before TDMGeneral is built
// because the connection is already tested right after construction.
std::unique_ptr<TDMGeneral> AbreContabilidad(const QString& empresa, int ejercicio)
{
    // The session's settings folder, the one the posting library is handed.
    if (!TLedgrid::CarpetaConfiguracion().isEmpty()) EstableceCarpetaConfiguracion(TLedgrid::CarpetaConfiguracion());
    auto g = std::make_unique<TDMGeneral>(false);
    if (!g->conectada())
        throw EVelmora(QStringLiteral("No se ha podido abrir la base de datos contable:\r\n") + g->errorConexion());
    // Sets the company and year in the context of g; the window later reads nombreEmpresa and
    // nivelDesglose from there.
    TDMEmpresas(*g).CambiaEmpresa(empresa, QString::number(ejercicio));
    return g;
}

} // namespace

// The connection is opened in the initializer list, so if AbreContabilidad throws, the exception
// leaves before any widget exists. It is given the parameters, not the members, and so does not
// depend on the order in which the members are declared.
TFrmConfigContable::TFrmConfigContable(const QString& empresa, int ejercicio, QWidget* parent)
    : QDialog(parent), empresa_(empresa), ejercicio_(ejercicio), general_(AbreContabilidad(empresa, ejercicio))
{
    setObjectName(QStringLiteral("FrmConfigContable"));
    setWindowTitle(QStringLiteral("Configuración contable"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("Empresa contable %1, ejercicio %2: %3")
                                .arg(empresa_)
                                .arg(ejercicio_)
                                .arg(general_->contexto().nombreEmpresa),
                            this));
    pestanas = new QTabWidget(this);
    l->addWidget(pestanas, 1);

    // Fiscal years.
    auto* pe = new QWidget(pestanas);
    auto* le = new QVBoxLayout(pe);
    ejercicios = new widgets::GridView(pe);
    ejercicios->setEditTriggers(QAbstractItemView::NoEditTriggers);
    le->addWidget(ejercicios, 1);
    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("Nivel de desglose:"), pe));
    nivel = new QSpinBox(pe);
    // The spin box clamps what it is given, so a year whose stored level is 0 or null is shown as
    // 1.
    nivel->setRange(1, 15);
    fila->addWidget(nivel);
    cambiarNivel = new QPushButton(QStringLiteral("Cambiar nivel de desglose"), pe);
    fila->addWidget(cambiarNivel);
    fila->addStretch(1);
    le->addLayout(fila);
    pestanas->addTab(pe, QStringLiteral("Ejercicios"));

    // Configuration.
    auto* pc = new QWidget(pestanas);
    auto* lc = new QVBoxLayout(pc);
    auto* form = new QFormLayout;
    for (const CampoConfiguracion& c : kCampos) {
        auto* e = new QLineEdit(pc);
        // The limit equals the highest level that nivel accepts, so a full code always fits.
        e->setMaxLength(15);
        e->setObjectName(QString::fromLatin1(c.columna));
        form->addRow(QString::fromUtf8(c.etiqueta), e);
        campos.insert(QString::fromLatin1(c.columna), e);
    }
    lc->addLayout(form);
    guardar = new QPushButton(QStringLiteral("Guardar"), pc);
    auto* fg = new QHBoxLayout;
    fg->addStretch(1);
    fg->addWidget(guardar);
    lc->addLayout(fg);
    // The sub-accounts of the invoice series.
    series = new widgets::GridView(pc);
    series->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lc->addWidget(series, 1);
    auto* fserie = new QHBoxLayout;
    tipoSerie = new QComboBox(pc);
    // The order matters: the button below takes index 0 as sales and the other as purchases.
    tipoSerie->addItems({QStringLiteral("Ventas"), QStringLiteral("Compras")});
    serie = new QLineEdit(pc);
    serie->setMaxLength(10);
    subcuentaSerie = new QLineEdit(pc);
    subcuentaSerie->setMaxLength(15);
    guardarSerie = new QPushButton(QStringLiteral("Guardar serie"), pc);
    fserie->addWidget(tipoSerie);
    fserie->addWidget(new QLabel(QStringLiteral("Serie:"), pc));
    fserie->addWidget(serie);
    fserie->addWidget(new QLabel(QStringLiteral("Subcuenta:"), pc));
    fserie->addWidget(subcuentaSerie);
    fserie->addWidget(guardarSerie);
    lc->addLayout(fserie);
    pestanas->addTab(pc, QStringLiteral("Configuración"));

    // Sub-accounts with their balances.
    auto* ps = new QWidget(pestanas);
    auto* ls = new QVBoxLayout(ps);
    subcuentas = new widgets::GridView(ps);
    subcuentas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ls->addWidget(subcuentas, 1);
    nueva = new QPushButton(QStringLiteral("Nueva"), ps);
    modificar = new QPushButton(QStringLiteral("Modificar"), ps);
    auto* actualizar = new QPushButton(QStringLiteral("Actualizar"), ps);
    auto* fs = new QHBoxLayout;
    fs->addWidget(nueva);
    fs->addWidget(modificar);
    fs->addWidget(actualizar);
    fs->addStretch(1);
    ls->addLayout(fs);
    pestanas->addTab(ps, QStringLiteral("Subcuentas"));

    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    auto* fb = new QHBoxLayout;
    fb->addStretch(1);
    fb->addWidget(cerrar);
    l->addLayout(fb);
    resize(820, 780);

    widgets::connectGuarded(cambiarNivel, &QPushButton::clicked, this, [this] {
        const QModelIndex i = ejercicios->currentIndex();
        int ano = ejercicio_;
        if (i.isValid()) {
            // The grid's row is translated to the record's row before reading listaEjercicios_,
            // because the two need not coincide. With no row chosen, the year the window was
            // opened for is changed.
            const int fila = ejercicios->recordRowAt(i.row());
            if (fila >= 0) ano = listaEjercicios_.valueAt(fila, listaEjercicios_.fieldIndex(QStringLiteral("EJERCICIO"))).toInt();
        }
        CambiaNivelDesglose(ano, nivel->value());
    });
    widgets::connectGuarded(guardar, &QPushButton::clicked, this, [this] { GuardaConfiguracion(); });
    widgets::connectGuarded(guardarSerie, &QPushButton::clicked, this, [this] {
        // The boxes are emptied only after a successful save, so a rejected entry stays there to
        // be corrected.
        if (GuardaSerie(tipoSerie->currentIndex() == 0, serie->text().trimmed(), subcuentaSerie->text().trimmed())) {
            serie->clear();
            subcuentaSerie->clear();
        }
    });
    widgets::connectGuarded(nueva, &QPushButton::clicked, this, [this] { NuevaSubcuenta(); });
    widgets::connectGuarded(modificar, &QPushButton::clicked, this, [this] { ModificaSubcuenta(); });
    widgets::connectGuarded(subcuentas, &QAbstractItemView::doubleClicked, this, [this] { ModificaSubcuenta(); });
    widgets::connectGuarded(actualizar, &QPushButton::clicked, this, [this] { Refresca(); });
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    Refresca();
    cargaConfiguracion();
}

// The body runs before any member is destroyed, so general_ still holds the connection here,
// whatever the order in which the members are declared.
TFrmConfigContable::~TFrmConfigContable()
{
    // The record sets read through the connection: closed before it goes.
    listaSeries_.close();
    listaEjercicios_.close();
    listaSubcuentas_.close();
}

// Puts in the spin box the level of the selected year, or the level of the connection's context
// when no year is selected. Refresca calls it and also ties it to each change of row.
void TFrmConfigContable::muestraNivel()
{
    const QModelIndex i = ejercicios->currentIndex();
    const int fila = i.isValid() ? ejercicios->recordRowAt(i.row()) : -1;
    nivel->setValue(fila >= 0 ? listaEjercicios_.valueAt(fila, listaEjercicios_.fieldIndex(QStringLiteral("NIVELDESGLOSE"))).toInt()
                              : general_->contexto().nivelDesglose);
}

void TFrmConfigContable::Refresca()
{
    // The chosen year is noted before the set is closed, since its rows are about to go. It is
    // kept as a year and not as a row number, because years may have been added or removed in
    // between.
    QVariant anoElegido;
    if (const QModelIndex i = ejercicios->currentIndex(); i.isValid() && listaEjercicios_.isOpen())
        if (const int f = ejercicios->recordRowAt(i.row()); f >= 0)
            anoElegido = listaEjercicios_.valueAt(f, listaEjercicios_.fieldIndex(QStringLiteral("EJERCICIO")));
    listaEjercicios_.close();
    listaEjercicios_.clearFields();
    listaEjercicios_.setSelectSql(QStringLiteral(
        "SELECT EJERCICIO, CERRADO, FECHAEDICION, NIVELDESGLOSE FROM EJERCICIOS WHERE CODEMPRESA = :EMP ORDER BY EJERCICIO"));
    listaEjercicios_.setParam(QStringLiteral("EMP"), empresa_);
    listaEjercicios_.open(general_->DBGeneral());
    listaEjercicios_.fetchAll();
    ejercicios->setRecords(&listaEjercicios_);
    ejercicios->showColumns({{QStringLiteral("EJERCICIO"), QStringLiteral("Ejercicio")},
                             {QStringLiteral("CERRADO"), QStringLiteral("Cerrado")},
                             {QStringLiteral("FECHAEDICION"), QStringLiteral("Fecha de acceso")},
                             {QStringLiteral("NIVELDESGLOSE"), QStringLiteral("Nivel de desglose")}});
    ejercicios->setCheckColumn(QStringLiteral("CERRADO"), [](const QVariant& v) { return v.toInt() == 1; });
    // Opening the company: its last year; later refreshes keep the year chosen.
    int fila = -1;
    if (!primeraCarga_ && !anoElegido.isNull())
        for (int i = 0; i < listaEjercicios_.rowCount(); ++i)
            if (listaEjercicios_.valueAt(i, listaEjercicios_.fieldIndex(QStringLiteral("EJERCICIO"))) == anoElegido) fila = i;
    // With no year to restore, or if it is no longer there, the last row is taken, which is the
    // latest year thanks to the ORDER BY. For 2022, 2023 and 2024, rowCount is 3 and row 2 is
    // 2024. An empty list gives -1 and nothing is selected.
    if (fila < 0) fila = listaEjercicios_.rowCount() - 1;
    primeraCarga_ = false;
    if (fila >= 0)
        if (const int vista = ejercicios->shownRowOf(fila); vista >= 0)
            ejercicios->selectionModel()->setCurrentIndex(ejercicios->model()->index(vista, 0),
                                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Without this, each refresh could add one more handler to the same selection model;
    // connecting again also covers a grid that has changed its model.
    disconnect(filaEjercicio_);
    filaEjercicio_ = connect(ejercicios->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                             [this] { muestraNivel(); });
    // Called directly because on the first load the row was selected before the handler was
    // connected, so no signal reached it.
    muestraNivel();

    listaSeries_.close();
    listaSeries_.clearFields();
    // Both tables are merged into one list, with TIPO telling them apart. The CAST gives the two
    // literals, of different length, one common type. Descending order on the first column puts
    // Ventas before Compras, and each group is sorted by series.
    listaSeries_.setSelectSql(QStringLiteral(
        "SELECT CAST('Ventas' AS VARCHAR(10)) AS TIPO, SERIE, SUBCUENTA FROM CONFIGSERIESVENTAS WHERE CODEMPRESA = :EMP "
        "UNION ALL SELECT CAST('Compras' AS VARCHAR(10)), SERIE, SUBCUENTA FROM CONFIGSERIESCOMPRAS WHERE CODEMPRESA = :EMP "
        "ORDER BY 1 DESC, 2"));
    listaSeries_.setParam(QStringLiteral("EMP"), empresa_);
    listaSeries_.open(general_->DBGeneral());
    listaSeries_.fetchAll();
    series->setRecords(&listaSeries_);
    series->showColumns({{QStringLiteral("TIPO"), QStringLiteral("Facturas")},
                         {QStringLiteral("SERIE"), QStringLiteral("Serie")},
                         {QStringLiteral("SUBCUENTA"), QStringLiteral("Subcuenta")}});

    // s serves only to run the query; the rows live in a member because the grid and
    // ModificaSubcuenta read them later.
    TDMSubcuentas s(*general_);
    s.AbreSelSubcuentas(listaSubcuentas_);
    subcuentas->setRecords(&listaSubcuentas_);
    subcuentas->showColumns({{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                             {QStringLiteral("DESCRIPCION"), QStringLiteral("Descripción")},
                             {QStringLiteral("SALDODEBE"), QStringLiteral("Debe")},
                             {QStringLiteral("SALDOHABER"), QStringLiteral("Haber")},
                             {QStringLiteral("SALDO"), QStringLiteral("Saldo")},
                             {QStringLiteral("CODIGOENLACE"), QStringLiteral("Cód. enlace")},
                             {QStringLiteral("UTILIDADSTR"), QStringLiteral("Clase de IVA")},
                             {QStringLiteral("PORCENTAJE"), QStringLiteral("Porcentaje")},
                             {QStringLiteral("NIFCIF"), QStringLiteral("N.I.F./C.I.F.")},
                             {QStringLiteral("PAIS"), QStringLiteral("País")},
                             {QStringLiteral("TIPOOPERACIONNOMBRE"), QStringLiteral("Tipo operación")},
                             {QStringLiteral("INCLUIR347"), QStringLiteral("Modelo 347")},
                             {QStringLiteral("NIVEL1NOMBRE"), QStringLiteral("Nivel analítico 1")}});
    subcuentas->setCheckColumn(QStringLiteral("INCLUIR347"), [](const QVariant& v) { return v.toInt() == 1; });
}

// Loads the stored sub-accounts into the boxes and into configuracion_ together, so that right
// after loading the two agree.
void TFrmConfigContable::cargaConfiguracion()
{
    configuracion_.clear();
    db::Transaction t(general_->DBGeneral(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT * FROM CONFIGURACION WHERE CODEMPRESA = :EMP"));
    q.bind(QStringLiteral("EMP"), empresa_).execute();
    // A company without a row gets empty boxes; GuardaConfiguracion creates the row at the first
    // save that has changes.
    const bool hay = q.next();
    for (auto i = campos.begin(); i != campos.end(); ++i) {
        // Trimmed like the typed text is when saving, so that padding in the column does not count
        // as a change.
        const QString v = hay ? q.field(i.key()).asString().trimmed() : QString();
        configuracion_.insert(i.key(), v);
        i.value()->setText(v);
    }
}

// Works in two passes: first every field is completed and checked, and only then is the database
// written, so a rejection leaves the table untouched. Returns false when the user must correct
// something or declines to create a sub-account, and true also when there was nothing to save.
bool TFrmConfigContable::GuardaConfiguracion()
{
    TDMConfig config(*general_);
    const int nivelDesglose = general_->contexto().nivelDesglose;
    QMap<QString, QString> cambios;
    QStringList vacios;
    for (const CampoConfiguracion& c : kCampos) {
        const QString columna = QString::fromLatin1(c.columna);
        QLineEdit* e = campos.value(columna);
        QString valor = CompletaSubcuenta(e->text().trimmed(), nivelDesglose);
        // Only changed values are validated, so a stored one left as it was is not questioned
        // again. The comparison uses the completed code, not the text as typed.
        if (valor != configuracion_.value(columna)) {
            const QString rechazo = config.ValidaSubcuentaConfiguracion(valor);
            // A missing sub-account is recognised by the opening words of the message. If that
            // wording changed in TDMConfig, the offer to create it would vanish and the user would
            // get just a warning.
            if (rechazo.startsWith(QLatin1String("No existe ninguna subcuenta"))) {
                e->setFocus();
                if (!MensajePregunta(rechazo, 2, true)) return false;
                const QString creada = TFrmSubcuenta::Nueva(*general_, valor, this);
                if (creada.isEmpty()) return false;
                // The code returned by the form replaces the one asked for, as the user may have
                // created a different one. It is created before the transaction below begins and
                // so does not depend on its commit.
                valor = creada;
            } else if (!rechazo.isEmpty()) {
                e->setFocus();
                MensajeAviso(rechazo, true);
                return false;
            }
            cambios.insert(columna, valor);
        }
        e->setText(valor);
        // Gathers every empty field, changed or not, so the check after the loop judges the
        // configuration as a whole and not field by field.
        if (valor.isEmpty()) vacios << columna;
    }
    const QString rechazo = TDMConfig::ValidaCamposConfiguracion(vacios);
    if (!rechazo.isEmpty()) {
        MensajeAviso(rechazo, true);
        return false;
    }
    if (cambios.isEmpty()) return true;
    db::Transaction t(general_->DBGeneral());
    {
        // The UPDATEs below would touch no row, and raise no error, for a company without one, so
        // it is inserted first. The row and the values are committed together.
        db::Query existe(t, QStringLiteral("SELECT 1 FROM CONFIGURACION WHERE CODEMPRESA = :EMP"));
        existe.bind(QStringLiteral("EMP"), empresa_).execute();
        if (!existe.next()) {
            db::Query alta(t, QStringLiteral("INSERT INTO CONFIGURACION (CODEMPRESA) VALUES (:EMP)"));
            alta.bind(QStringLiteral("EMP"), empresa_).execute();
        }
    }
    for (auto i = cambios.begin(); i != cambios.end(); ++i) {
        // The column comes from the fixed list above.
        db::Query q(t, QStringLiteral("UPDATE CONFIGURACION SET %1 = :V WHERE CODEMPRESA = :EMP").arg(i.key()));
        // A cleared box is stored as NULL, not as an empty string.
        q.bind(QStringLiteral("V"), i.value().isEmpty() ? db::Value(db::Null{}) : db::Value(i.value()))
            .bind(QStringLiteral("EMP"), empresa_)
            .execute();
    }
    t.commit();
    // Done after the commit: if a write throws, the fields still count as changed and the next
    // save sends them again.
    for (auto i = cambios.begin(); i != cambios.end(); ++i) configuracion_.insert(i.key(), i.value());
    return true;
}

// Changes the level of one year, which need not be the year of the window. Returns true also when
// the level was already the requested one; false means it was rejected, declined or failed.
bool TFrmConfigContable::CambiaNivelDesglose(int ejercicio, int nuevo)
{
    TDMEmpresas empresas(*general_);
    const int anterior = empresas.NivelDesgloseEjercicio(empresa_, ejercicio);
    const QString rechazo = TDMEmpresas::ValidaEjercicio(QString::number(ejercicio), nuevo, anterior);
    if (!rechazo.isEmpty()) {
        MensajeAviso(rechazo, true);
        return false;
    }
    if (nuevo == anterior) return true;
    // A year that already has a level goes through the conversion, after a confirmation; one
    // without a level, 0, just has the new one stored. Going from 8 to 10 asks first and runs
    // Ejecuta, while going from 0 to 10 does neither.
    if (anterior > 0) {
        const QString pregunta =
            QStringLiteral("El cambio de nivel de desglose es un proceso complejo que precisa revisión posterior.\r\n"
                           "Se recomienda encarecidamente tener una copia de seguridad actualizada antes de realizarlo.\r\n"
                           "¿Está seguro de que desea cambiar el nivel de desglose de %1 a %2 dígitos?")
                .arg(anterior)
                .arg(nuevo);
        if (!MensajeConfirmacion(pregunta, 2)) return false;
        TFrmEmpresasCambioNivelDesglose cambio(*general_, this);
        cambio.Empresa = empresa_;
        cambio.Ejercicio = ejercicio;
        cambio.NuevoNivelDesglose = nuevo;
        try {
            cambio.Ejecuta();
        } catch (const std::exception& e) {
            MensajeError(QStringLiteral("Ha ocurrido un problema cambiando el nivel de desglose: ") + TextoExcepcion(e), true);
            // Leaves before the context and the grids are refreshed, so they keep showing the
            // earlier level.
            return false;
        }
    } else {
        empresas.GuardaNivelDesgloseEjercicio(empresa_, ejercicio, nuevo);
    }
    // The context of the year shown follows its new level.
    if (ejercicio == ejercicio_) TDMEmpresas(*general_).CambiaEmpresa(empresa_, QString::number(ejercicio_));
    Refresca();
    return true;
}

// Saves the sub-account of one invoice series, adding the series if the company lacks it. The grid
// is reloaded only after the commit, so it shows what was really stored.
bool TFrmConfigContable::GuardaSerie(bool ventas, const QString& serieTexto, const QString& subcuenta)
{
    if (serieTexto.isEmpty()) {
        MensajeAviso(QStringLiteral("Debe indicar la serie."), true);
        return false;
    }
    TDMConfig config(*general_);
    QString valor = CompletaSubcuenta(subcuenta, general_->contexto().nivelDesglose);
    const QString rechazo = config.ValidaSubcuentaSerie(valor);
    // Depends on the same opening words as GuardaConfiguracion to tell a missing sub-account from
    // other rejections.
    if (rechazo.startsWith(QLatin1String("No existe ninguna subcuenta"))) {
        if (!MensajePregunta(rechazo, 2, true)) return false;
        valor = TFrmSubcuenta::Nueva(*general_, valor, this);
        if (valor.isEmpty()) return false;
    } else if (!rechazo.isEmpty()) {
        MensajeAviso(rechazo, true);
        return false;
    }
    const QString tabla = ventas ? QStringLiteral("CONFIGSERIESVENTAS") : QStringLiteral("CONFIGSERIESCOMPRAS");
    db::Transaction t(general_->DBGeneral());
    // The table is one of the two above.
    db::Query cambia(t, QStringLiteral("UPDATE %1 SET SUBCUENTA = :SUB WHERE CODEMPRESA = :EMP AND SERIE = :SERIE").arg(tabla));
    cambia.bind(QStringLiteral("SUB"), valor.isEmpty() ? db::Value(db::Null{}) : db::Value(valor))
        .bind(QStringLiteral("EMP"), empresa_)
        .bind(QStringLiteral("SERIE"), serieTexto)
        .execute();
    // No row touched means the series is new. Saving series A for the first time updates 0 rows
    // and inserts it; saving it again updates 1 row and skips the insert.
    if (cambia.rowsAffected() == 0) {
        db::Query alta(t, QStringLiteral("INSERT INTO %1 (CODEMPRESA, SERIE, SUBCUENTA) VALUES (:EMP, :SERIE, :SUB)").arg(tabla));
        alta.bind(QStringLiteral("EMP"), empresa_)
            .bind(QStringLiteral("SERIE"), serieTexto)
            .bind(QStringLiteral("SUB"), valor.isEmpty() ? db::Value(db::Null{}) : db::Value(valor))
            .execute();
    }
    t.commit();
    Refresca();
    return true;
}

void TFrmConfigContable::NuevaSubcuenta()
{
    // An empty code means nothing was created, so the grids are not reloaded.
    if (!TFrmSubcuenta::Nueva(*general_, QString(), this).isEmpty()) Refresca();
}

void TFrmConfigContable::ModificaSubcuenta()
{
    const QModelIndex i = subcuentas->currentIndex();
    // Both an unselected grid and a view row with no record end as -1, and the user is told to
    // choose one.
    const int fila = i.isValid() ? subcuentas->recordRowAt(i.row()) : -1;
    if (fila < 0) {
        MensajeAviso(QStringLiteral("Debe seleccionar una subcuenta."), true);
        return;
    }
    const QString codigo =
        listaSubcuentas_.valueAt(fila, listaSubcuentas_.fieldIndex(QStringLiteral("CODIGO"))).toString().trimmed();
    if (TFrmSubcuenta::Modifica(*general_, codigo, this)) Refresca();
}

// Must run before the accounting code needs to show a message or create a sub-account through
// these windows, and before FrmConfigContable is opened by name.
void InstalaVentanasContabilidad()
{
    InstalaCallbackMensajes(&MensajeContable, nullptr);
    // The same function is installed in both places, so messages from either look alike. The null
    // context is harmless, as MensajeContable ignores that argument.
    TLedgrid::EstableceMensajes(&MensajeContable, nullptr);
    // A sub-account missing on an entry line, once the user agreed to create it.
    TDMAsientos::InstalaCreaSubcuenta([](TDMGeneral& general, const QString& codigo) {
        // The caller brings its own connection but no window, so the form is placed over the
        // active one. An empty result means no sub-account was created.
        return TFrmSubcuenta::Nueva(general, codigo, QApplication::activeWindow());
    });
    widgets::registerOpener(QStringLiteral("FrmConfigContable"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        const TContextoSesion& s = dm->Contexto();
        // A session without a year, 0, opens the current calendar year.
        const int ano = s.Ejercicio > 0 ? s.Ejercicio : reloj::hoy().year();
        TFrmConfigContable w(s.Empresa().EmpresaAbreviatura, ano, QApplication::activeWindow());
        w.exec();
        // The window is a local that has already run and closed, so there is no widget to hand
        // back.
        return nullptr;
    });
}
