#include "accounting/ui/Subcuenta.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "accounting/ui/LocCodigoEnlace.h"
#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/DModSubcuentas.h"
#include "ledgrid/FicheroEnlace.h"
#include "ledgrid/UtilidadesLedgrid.h"
#include "widgets/GuardedAction.h"

namespace {

std::function<int(TFrmSubcuenta&)>& Muestra()
{
    static std::function<int(TFrmSubcuenta&)> muestra;
    return muestra;
}

bool Empieza347(const QString& codigo)
{
    for (const char* p : {"400", "410", "430", "523"})
        if (codigo.startsWith(QLatin1String(p))) return true;
    return false;
}

// A list of (VALOR, TEXTO) rows with an empty first row, for an optional choice.
void Lista(db::RecordSet& r, const QList<QPair<QVariant, QString>>& filas)
{
    r.addField({QStringLiteral("VALOR"), db::FieldType::String, 30});
    r.addField({QStringLiteral("TEXTO"), db::FieldType::String, 250});
    r.openEmpty();
    QList<QVariantList> todas{{QVariant(), QString()}};
    for (const auto& f : filas) todas.append({f.first, f.second});
    r.appendRows(todas, db::RecordSet::RowStatus::Unchanged);
}

QList<QPair<QVariant, QString>> Filas(TDMGeneral& g, const QString& sql, bool conEmpresa)
{
    QList<QPair<QVariant, QString>> filas;
    db::Transaction& t = g.Lectura();
    db::Query q(t, sql);
    if (conEmpresa)
        q.bind(QStringLiteral("EMP"), g.contexto().codEmpresa).bind(QStringLiteral("EJ"), g.contexto().ejercicioNumero());
    q.execute();
    while (q.next()) filas.append({q.field(0).asVariant(), q.field(1).asString()});
    return filas;
}

// A refusal of the module, already shown to the user, keeps the window open quietly; one
// raised as an error is shown here.
template <class F> void Modulo(F&& f)
{
    try {
        f();
    } catch (const EAbort&) {
        throw db::Refused(QString());
    } catch (const db::Error&) {
        throw;
    } catch (const EVelmora& e) {
        throw db::Refused(e.message());
    }
}

} // namespace

void TFrmSubcuenta::EstableceMuestra(std::function<int(TFrmSubcuenta&)> muestra) { Muestra() = std::move(muestra); }

TFrmSubcuenta::TFrmSubcuenta(TDMGeneral& general, QWidget* parent)
    : widgets::EditWindow(parent), general_(general), subcuentas_(std::make_unique<TDMSubcuentas>(general))
{
    setObjectName(QStringLiteral("FrmSubcuenta"));
    setWindowTitle(QStringLiteral("Subcuenta"));
    aceptar->setText(QStringLiteral("&Aceptar"));
    cancelar->setText(QStringLiteral("&Cancelar"));
    unsavedQuestion = QStringLiteral("¿Cancelar los cambios de esta subcuenta?");
    unsavedDefaultButton = 2;
    duplicateText = QStringLiteral("Ya tiene una subcuenta introducida con ese código.");

    using T = db::FieldType;
    for (const db::FieldDef& f : std::initializer_list<db::FieldDef>{
             {QStringLiteral("CODIGO"), T::String, 15}, {QStringLiteral("DESCRIPCION"), T::String, 255},
             {QStringLiteral("CODIGOENLACE"), T::String, 30}, {QStringLiteral("NIFCIF"), T::String, 15},
             {QStringLiteral("DOMICILIO"), T::String, 255}, {QStringLiteral("POBLACION"), T::String, 255},
             {QStringLiteral("CODIGOPOSTAL"), T::String, 5}, {QStringLiteral("PROVINCIACODIGO"), T::Integer},
             {QStringLiteral("PROVINCIA"), T::String, 50}, {QStringLiteral("TELEFONO"), T::String, 15},
             {QStringLiteral("PAIS"), T::String, 2}, {QStringLiteral("PORCENTAJE"), T::Currency, 0, 2},
             {QStringLiteral("CALCPORCENTAJE"), T::Integer}, {QStringLiteral("UTILIDAD"), T::String, 4},
             {QStringLiteral("TIPOOPERACION"), T::String, 3}, {QStringLiteral("NIVEL1"), T::Integer},
             {QStringLiteral("INCLUIR347"), T::Integer}, {QStringLiteral("REAGYP"), T::Integer},
             {QStringLiteral("OBSERVACIONES"), T::String, 2000}})
        registro_.addField(f);
    registro_.openEmpty();
    const int nivel = general_.contexto().nivelDesglose;
    // A typed code is completed to the breakdown level.
    registro_.onSetText(QStringLiteral("CODIGO"),
                        [nivel](db::RecordSet&, const QString& texto) -> QVariant { return CompletaSubcuenta(texto.trimmed(), nivel); });
    setRecords(&registro_);

    Lista(provincias_, Filas(general_, QStringLiteral("SELECT CODIGO, PROVINCIA FROM PROVINCIAS ORDER BY PROVINCIA"), false));
    Lista(utilidades_, {{QStringLiteral("IVAS"), QStringLiteral("IVA soportado")},
                        {QStringLiteral("IVAR"), QStringLiteral("IVA repercutido")},
                        {QStringLiteral("REQS"), QStringLiteral("Rec. equivalencia soportado")},
                        {QStringLiteral("REQR"), QStringLiteral("Rec. equivalencia repercutido")},
                        {QStringLiteral("OTRS"), QStringLiteral("Otros casos de IVA soportado")},
                        {QStringLiteral("OTRR"), QStringLiteral("Otros casos de IVA repercutido")}});
    Lista(tipos_, Filas(general_, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOOPERACION ORDER BY NOMBRE"), false));
    Lista(niveles_, Filas(general_, QStringLiteral("SELECT NIVEL1, NOMBRE FROM ANALITICANIVEL1 WHERE CODEMPRESA = :EMP "
                                                   "AND EJERCICIO = :EJ ORDER BY NOMBRE"), true));

    codigo = addText(QStringLiteral("Código:"), QStringLiteral("CODIGO"), 15);
    descripcion = addText(QStringLiteral("Descripción:"), QStringLiteral("DESCRIPCION"), 255);
    cuentaNombre = new QLabel(this);
    QFont negrita = cuentaNombre->font();
    negrita.setBold(true);
    cuentaNombre->setFont(negrita);
    form()->addRow(QString(), cuentaNombre);
    buscarEnlace = new QPushButton(QStringLiteral("..."), this);
    buscarEnlace->setObjectName(QStringLiteral("BuscarEnlace"));
    // The search needs the link to the invoicing program.
    buscarEnlace->setEnabled(subcuentas_->Enlace().EnlaceActivo());
    codigoEnlace = addText(QStringLiteral("Cód. enlace:"), QStringLiteral("CODIGOENLACE"), 30, buscarEnlace);
    camposEnlace << addText(QStringLiteral("N.I.F./C.I.F.:"), QStringLiteral("NIFCIF"), 15)
                 << addText(QStringLiteral("Domicilio:"), QStringLiteral("DOMICILIO"), 255)
                 << addText(QStringLiteral("Población:"), QStringLiteral("POBLACION"), 255)
                 << addText(QStringLiteral("Cód. postal:"), QStringLiteral("CODIGOPOSTAL"), 5);
    addChoice(QStringLiteral("Provincia:"), QStringLiteral("PROVINCIACODIGO"), provincias_, QStringLiteral("VALOR"),
              QStringLiteral("TEXTO"));
    camposEnlace << addText(QStringLiteral("Teléfono:"), QStringLiteral("TELEFONO"), 15);
    addText(QStringLiteral("País:"), QStringLiteral("PAIS"), 2);
    addMoney(QStringLiteral("Porcentaje:"), QStringLiteral("PORCENTAJE"), 2);
    addCheck(QStringLiteral("Utilizar al crear asientos"), QStringLiteral("CALCPORCENTAJE"));
    addChoice(QStringLiteral("Clase de IVA:"), QStringLiteral("UTILIDAD"), utilidades_, QStringLiteral("VALOR"),
              QStringLiteral("TEXTO"));
    addChoice(QStringLiteral("Tipo operación:"), QStringLiteral("TIPOOPERACION"), tipos_, QStringLiteral("VALOR"),
              QStringLiteral("TEXTO"));
    addChoice(QStringLiteral("Nivel analítico 1:"), QStringLiteral("NIVEL1"), niveles_, QStringLiteral("VALOR"),
              QStringLiteral("TEXTO"));
    addCheck(QStringLiteral("Incluir en modelo 347"), QStringLiteral("INCLUIR347"));
    addCheck(QStringLiteral("Compensación REAGYP"), QStringLiteral("REAGYP"));
    addText(QStringLiteral("Observaciones:"), QStringLiteral("OBSERVACIONES"), 2000);

    registro_.onChange(QStringLiteral("CODIGO"), [this](db::RecordSet&) { codigoCambiado(); });
    registro_.onChange(QStringLiteral("CODIGOENLACE"), [this](db::RecordSet&) { enlaceCambiado(); });
    // A utility of its own leaves no operation type behind.
    registro_.onChange(QStringLiteral("UTILIDAD"), [](db::RecordSet& r) {
        if (!r.asString(QStringLiteral("UTILIDAD")).isEmpty()) r.setValue(QStringLiteral("TIPOOPERACION"), QVariant());
    });
    registro_.onChange(QStringLiteral("PAIS"), [](db::RecordSet& r) {
        const QString pais = r.asString(QStringLiteral("PAIS"));
        if (!pais.isEmpty())
            r.setValue(QStringLiteral("INCLUIR347"),
                       Empieza347(r.asString(QStringLiteral("CODIGO"))) && pais == QStringLiteral("ES") ? 1 : 0);
    });
    widgets::connectGuarded(buscarEnlace, &QPushButton::clicked, this, [this] { buscaEnlace(); });
}

TFrmSubcuenta::~TFrmSubcuenta() = default;

void TFrmSubcuenta::RefrescaReadOnlyEnlace()
{
    codigoEnlace->setReadOnly(false);
    for (QLineEdit* e : camposEnlace) e->setReadOnly(false);
}

void TFrmSubcuenta::codigoCambiado()
{
    const QString c = registro_.asString(QStringLiteral("CODIGO"));
    registro_.setValue(QStringLiteral("INCLUIR347"), Empieza347(c) ? 1 : 0);
    cuentaNombre->clear();
    try {
        subcuentas_->ValidaCodigo(c, true);
        cuentaNombre->setText(subcuentas_->CuentaNombre());
    } catch (const EAbort&) {
        // Already shown; the code is checked again on saving.
    }
    RefrescaReadOnlyEnlace();
}

void TFrmSubcuenta::enlaceCambiado()
{
    if (!subcuentas_->Enlace().EnlaceActivo()) return;
    RegistroSubcuenta r;
    r.codigo = registro_.asString(QStringLiteral("CODIGO"));
    r.descripcion = registro_.asString(QStringLiteral("DESCRIPCION"));
    try {
        subcuentas_->DatosCodigoEnlace(registro_.asString(QStringLiteral("CODIGOENLACE")), true, r);
    } catch (const EAbort&) {
        return;
    }
    auto pon = [&](const char* campo, const QString& v) {
        registro_.setValue(QString::fromLatin1(campo), v.isEmpty() ? QVariant() : QVariant(v));
    };
    pon("DESCRIPCION", r.descripcion);
    pon("NIFCIF", r.nifcif);
    pon("DOMICILIO", r.domicilio);
    pon("POBLACION", r.poblacion);
    pon("CODIGOPOSTAL", r.codigoPostal);
    pon("PROVINCIA", r.provincia);
    pon("TELEFONO", r.telefono);
    pon("PAIS", r.pais);
    registro_.setValue(QStringLiteral("PROVINCIACODIGO"), r.provinciaCodigo ? QVariant(*r.provinciaCodigo) : QVariant());
    fields().load();
}

void TFrmSubcuenta::buscaEnlace()
{
    if (codigoEnlace->isReadOnly()) return;
    fields().store();
    TFrmLocCodigoEnlace loc(*subcuentas_, this);
    if (loc.Localizar(registro_.asString(QStringLiteral("CODIGO")).left(3))) {
        registro_.setValue(QStringLiteral("CODIGOENLACE"), loc.ResCodigoEnlace);
        fields().load();
    }
}

void TFrmSubcuenta::saveRecord()
{
    RegistroSubcuenta r;
    auto txt = [&](const char* campo) { return registro_.asString(QString::fromLatin1(campo)).trimmed(); };
    auto entero = [&](const char* campo) -> std::optional<int> {
        const QVariant v = registro_.value(QString::fromLatin1(campo));
        return v.isNull() || !v.isValid() ? std::nullopt : std::optional<int>(v.toInt());
    };
    r.codigo = txt("CODIGO");
    r.descripcion = txt("DESCRIPCION");
    r.codigoEnlace = txt("CODIGOENLACE");
    r.nifcif = txt("NIFCIF");
    r.domicilio = txt("DOMICILIO");
    r.poblacion = txt("POBLACION");
    r.codigoPostal = txt("CODIGOPOSTAL");
    r.provinciaCodigo = entero("PROVINCIACODIGO");
    r.provincia = txt("PROVINCIA");
    if (r.provinciaCodigo)
        for (int i = 0; i < provincias_.rowCount(); ++i)
            if (provincias_.valueAt(i, 0).toInt() == *r.provinciaCodigo) r.provincia = provincias_.valueAt(i, 1).toString();
    r.telefono = txt("TELEFONO");
    r.pais = txt("PAIS");
    r.calcPorcentaje = entero("CALCPORCENTAJE").value_or(0);
    const QVariant porcentaje = registro_.value(QStringLiteral("PORCENTAJE"));
    if (porcentaje.isValid() && !porcentaje.isNull()) r.porcentaje = registro_.asCurrency(QStringLiteral("PORCENTAJE"));
    r.utilidad = txt("UTILIDAD");
    r.tipoOperacion = txt("TIPOOPERACION");
    r.nivel1 = entero("NIVEL1");
    r.incluir347 = entero("INCLUIR347").value_or(0);
    r.reagyp = entero("REAGYP").value_or(0);
    r.observaciones = txt("OBSERVACIONES");
    Modulo([&] {
        subcuentas_->ValidaCodigo(r.codigo, true);
        subcuentas_->GuardaNueva(r);
    });
    guardado_ = r.codigo;
}

bool TFrmSubcuenta::handleSaveError(const db::Error& e)
{
    if (!e.isUniqueViolation()) return false;
    MensajeAviso(duplicateText, true);
    return true;
}

QString TFrmSubcuenta::Nueva(TDMGeneral& general, const QString& codigoInicial, QWidget* parent)
{
    TFrmSubcuenta w(general, parent);
    w.registro_.append();
    w.registro_.setValue(QStringLiteral("PAIS"), QStringLiteral("ES"));
    w.registro_.setValue(QStringLiteral("CALCPORCENTAJE"), 0);
    w.registro_.setValue(QStringLiteral("INCLUIR347"), 0);
    w.registro_.setValue(QStringLiteral("REAGYP"), 0);
    if (!codigoInicial.isEmpty()) w.registro_.setValue(QStringLiteral("CODIGO"), codigoInicial);
    w.RefrescaReadOnlyEnlace();
    w.start();
    const int r = Muestra() ? Muestra()(w) : w.exec();
    return r == QDialog::Accepted ? w.guardado_ : QString();
}
