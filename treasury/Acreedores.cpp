/*
 * Loads, edits, saves, copies and deletes the suppliers and creditors of a company, two kinds of
 * one table told apart by a flag that drives filters, defaults and messages. The constructor
 * prepares the record sets and installs the field rules; opening a record then fills the main set
 * first and the four detail sets by its key. Edits stay in cached updates until guarda writes them
 * together, after which the main module is refreshed and Guardado is emitted. Deleting and copying
 * bypass those sets and run SQL directly in a transaction given to them.
 */
#include "treasury/Acreedores.h"

#include <QCoreApplication>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "db/RowConflict.h"
#include "masterdata/EnlaceContable.h"
#include "masterdata/ReglasTerceros.h"

namespace treasury {

using namespace masterdata;

namespace {

// Column of the detail tables that holds the code of the owning record, for creditors as well as
// suppliers. It is part of the detail keys and is what saving, deleting and copying use to find
// the rows.
const QString kTitular = QStringLiteral("PROVEEDOR");

// True while the current row has values that were not posted yet, whether it is a new row or an
// existing one.
bool enEdicion(const db::RecordSet& r) { return r.state() == db::RecordSet::State::Edit || r.state() == db::RecordSet::State::Insert; }

// Highest CODIGO among the rows of a detail list + 1.
int siguienteDetalle(const db::RecordSet& r)
{
    const int i = r.fieldIndex(QStringLiteral("CODIGO"));
    // Starting from 0 makes the first row of an empty list 1. Codes 1, 2 and 5 give 6, so gaps are
    // not refilled. The loaded set is scanned rather than the table, so rows still waiting for the
    // save are counted too.
    int maximo = 0;
    for (int fila = 0; fila < r.rowCount(); ++fila) maximo = std::max(maximo, r.valueAt(fila, i).toInt());
    return maximo + 1;
}

// Columns a copy takes from its source row.
const QStringList kColumnasCopia = {
    QStringLiteral("NIF"), QStringLiteral("NOMBRE"), QStringLiteral("RAZONSOCIAL"), QStringLiteral("TIPOVIA"), QStringLiteral("DIRECCION"),
    QStringLiteral("NUMERO"), QStringLiteral("PUERTA"), QStringLiteral("ESCALERA"), QStringLiteral("LOCALIDAD"), QStringLiteral("PROVINCIA"),
    QStringLiteral("CODPOSTAL"), QStringLiteral("PAIS"), QStringLiteral("TELEFONO"), QStringLiteral("TELEFONO2"), QStringLiteral("FAX"),
    QStringLiteral("EMAIL"), QStringLiteral("OBSERVACIONES"), QStringLiteral("ESACREEDOR"), QStringLiteral("PERSONACONTACTO"),
    QStringLiteral("CODENTIDAD"), QStringLiteral("CODOFICINA"), QStringLiteral("CODDC"), QStringLiteral("CODNUMCUENTA"), QStringLiteral("BANCO"),
    QStringLiteral("BANCODIRECCION"), QStringLiteral("BANCOPOBLACION"), QStringLiteral("BANCOPROVINCIA"), QStringLiteral("BANCOCP"),
    QStringLiteral("HOMOLOGACION"), QStringLiteral("SUBCUENTA"), QStringLiteral("TIPOIVA"), QStringLiteral("TIPORE"), QStringLiteral("CLASEIVA"),
    QStringLiteral("TIPOIRPF"), QStringLiteral("FORMAPAGO"), QStringLiteral("PAISCODIGO"), QStringLiteral("DIAPAGO1"), QStringLiteral("DIAPAGO2"),
    QStringLiteral("DIAPAGO3")};

} // namespace

TDMAcreedores::TDMAcreedores(TContextoSesion& sesion, QObject* parent) : TDMAcreedores(sesion, true, parent) {}

TDMProveedores::TDMProveedores(TContextoSesion& sesion, QObject* parent) : TDMAcreedores(sesion, false, parent)
{
    setObjectName(QStringLiteral("DMProveedores"));
}

// Common constructor of both kinds. The flag is set in the initializer list because instalaReglas
// reads it while building the NIF lookup.
TDMAcreedores::TDMAcreedores(TContextoSesion& sesion, bool esAcreedor, QObject* parent)
    : ModuloTercero(sesion, parent), esAcreedor_(esAcreedor)
{
    // AbreModuloAcreedores finds an open module by this object name, so both places must use the
    // same two names.
    setObjectName(esAcreedor ? QStringLiteral("DMAcreedores") : QStringLiteral("DMProveedores"));
    PreparaRegistro(acreedor_, QStringLiteral("PROVEEDORES"));
    // The four detail tables share the key EMPRESA, PROVEEDOR, CODIGO, which lets one SELECT
    // template and one key list serve them all.
    const QList<QPair<db::RecordSet*, QString>> detalle = {{&cuentas_, QStringLiteral("PROVEEDORESCUENTASCONTABLES")},
                                                           {&contactos_, QStringLiteral("PROVEEDORESCONTACTOS")},
                                                           {&direcciones_, QStringLiteral("PROVEEDORESDIRECCIONES")},
                                                           {&bancos_, QStringLiteral("PROVEEDORESBANCOS")}};
    for (const auto& [r, tabla] : detalle) {
        // The parameter :CODIGO is the owner's code and is compared with PROVEEDOR; the detail
        // row's own CODIGO column just orders the rows.
        r->setSelectSql(QStringLiteral("SELECT * FROM %1 WHERE EMPRESA = :EMPRESA AND PROVEEDOR = :CODIGO ORDER BY EMPRESA, PROVEEDOR, CODIGO")
                            .arg(tabla));
        r->setUpdateTable(tabla, {QStringLiteral("EMPRESA"), kTitular, QStringLiteral("CODIGO")});
    }
    // With cached updates a post or a delete stays in memory, so the record and its details can be
    // written together by guarda or dropped together by Cancelar.
    for (db::RecordSet* r : {&acreedor_, &cuentas_, &contactos_, &direcciones_, &bancos_}) r->setCachedUpdates(true);
    // In SQL, joining text with a null gives null, so each address piece has its own COALESCE and
    // a missing number also drops its comma: Calle, Mayor and 5 give "Calle Mayor, 5", without a
    // number "Calle Mayor". The LEFT JOINs keep records that have no approval type, country or own
    // bank.
    lista_.setSelectSql(QStringLiteral(
        "SELECT P.CODIGO, P.NOMBRE, P.NIF, TRIM(COALESCE(P.TIPOVIA || ' ', '') || COALESCE(P.DIRECCION, '') "
        "|| COALESCE(', ' || P.NUMERO, '')) AS DIRECCIONPOSTAL, P.LOCALIDAD, P.PERSONACONTACTO, P.TELEFONO, P.EMAIL, P.TIPOIVA, "
        "P.RAZONSOCIAL, P.TIPOVIA, P.DIRECCION, P.NUMERO, P.PUERTA, P.ESCALERA, P.CODPOSTAL, P.PROVINCIA, P.PAIS, P.TELEFONO2, P.FAX, "
        "P.OBSERVACIONES, P.HOMOLOGACION, P.FECHAHOMOLOGACION, H.NOMBRE AS TIPOHOMOLOGACION, P.TIPORE, P.TIPOIRPF, P.CLASEIVA, "
        "P.FORMAPAGO, P.PAISCODIGO, PA.NOMBRE AS PAISNOMBRE, P.DIAPAGO1, P.DIAPAGO2, P.DIAPAGO3, P.TIPOIMPUESTO, P.IBAN, P.BICSWIFT, "
        "B.ENTIDAD AS BANCOPROPIONOMBRE, P.ESGASOLINERA, P.CONCEPTOFACTURAS, P.EMPRESA, P.ESACREEDOR, P.SUBCUENTA FROM PROVEEDORES P "
        "LEFT JOIN TIPOSHOMOLOGACION H ON H.CODIGO = P.HOMOLOGACION LEFT JOIN PAISES PA ON TRIM(PA.CODIGO) = P.PAISCODIGO "
        "LEFT JOIN CUENTASBANCOSEMPRESA B ON B.EMPRESA = P.EMPRESA AND B.CODIGO = P.BANCOPROPIO "
        "WHERE P.EMPRESA = :EMPRESA AND P.ESACREEDOR = :ESACREEDOR ORDER BY P.CODIGO"));
    const QList<QPair<const char*, const char*>> etiquetas = {
        {"CODIGO", "Código"}, {"NOMBRE", "Nombre"}, {"NIF", "NIF/CIF"}, {"DIRECCIONPOSTAL", "Domicilio"}, {"LOCALIDAD", "Localidad"},
        {"PERSONACONTACTO", "Contacto"}, {"TELEFONO", "Teléfono"}, {"EMAIL", "E-mail"}, {"TIPOIVA", "% IVA"}, {"RAZONSOCIAL", "Razón social"},
        {"TIPOVIA", "Tipo vía"}, {"DIRECCION", "Dirección"}, {"NUMERO", "Número"}, {"PUERTA", "Puerta"}, {"ESCALERA", "Escalera"},
        {"CODPOSTAL", "Cód. postal"}, {"PROVINCIA", "Provincia"}, {"PAIS", "País"}, {"TELEFONO2", "Teléfono 2º"}, {"FAX", "Fax"},
        {"OBSERVACIONES", "Observaciones"}, {"HOMOLOGACION", "Homologación"}, {"FECHAHOMOLOGACION", "Fecha homologación"},
        {"TIPOHOMOLOGACION", "Tipo homologación"}, {"TIPORE", "% R.E."}, {"TIPOIRPF", "% IRPF"},
        {"CLASEIVA", "Clase IVA"}, {"FORMAPAGO", "Forma de pago"}, {"PAISCODIGO", "Cód. país"}, {"DIAPAGO1", "Día pago 1º"},
        {"DIAPAGO2", "Día pago 2º"}, {"DIAPAGO3", "Día pago 3º"}, {"TIPOIMPUESTO", "Cód. tipo imp."}, {"IBAN", "IBAN"},
        {"BICSWIFT", "BIC/SWIFT"}, {"BANCOPROPIONOMBRE", "Banco propio"}, {"ESGASOLINERA", "Repostajes"},
        {"CONCEPTOFACTURAS", "Concepto gral. fact."}, {"PAISNOMBRE", "País"}};
    // The labels contain accents and are decoded as UTF-8; the column names are plain ASCII.
    for (const auto& [campo, etiqueta] : etiquetas) lista_.setLabel(QString::fromLatin1(campo), QString::fromUtf8(etiqueta));
    instalaReglas();
    instalaReglasDetalle();
}

TDMAcreedores::~TDMAcreedores()
{
    // This body runs before the base class is destroyed, so the sets are closed while the
    // inherited members are still alive.
    for (db::RecordSet* r : {&acreedor_, &cuentas_, &contactos_, &direcciones_, &bancos_, &lista_, &busqueda_}) r->close();
}

int TDMAcreedores::Empresa() const { return sesion_->EmpresaCodigo(); }

QString TDMAcreedores::Tipo() const { return esAcreedor_ ? QStringLiteral("acreedor") : QStringLiteral("proveedor"); }

// Takes the company as a parameter because a copy may go to another one. Codes 1, 2 and 7 give 8,
// but once 7 is deleted the next code is 3, so the highest code can come back. The number is not
// reserved: two users can be given the same one before either saves.
int TDMAcreedores::siguienteCodigo(db::Transaction& t, int empresa)
{
    // Both kinds share the sequence.
    return EnteroConsulta(t, QStringLiteral("SELECT MAX(CODIGO) FROM PROVEEDORES WHERE EMPRESA = :EMPRESA"),
                          {{QStringLiteral("EMPRESA"), empresa}}) + 1;
}

void TDMAcreedores::instalaReglas()
{
    db::RecordSet& c = acreedor_;
    c.onNewRecord([this](db::RecordSet& r) {
        const TAjustesEmpresa& e = sesion_->Empresa();
        // Stays in force until the handler ends, so filling in the defaults does not set off the
        // field rules. Otherwise setting PAISCODIGO would run its change rule and overwrite the
        // CLASEIVA assigned just before.
        db::RecordSet::HooksOff sinReglas(r);
        r.setValue(QStringLiteral("EMPRESA"), Empresa());
        r.setValue(QStringLiteral("CODIGO"), siguienteCodigo(*transaction_, Empresa()));
        r.setValue(QStringLiteral("ESACREEDOR"), esAcreedor_ ? 1 : 0);
        r.setValue(QStringLiteral("TIPOIVA"), e.TipoIVA.toDouble());
        r.setValue(QStringLiteral("TIPOIMPUESTO"), e.TipoImpuesto);
        r.setValue(QStringLiteral("TIPORE"), 0);
        r.setValue(QStringLiteral("CLASEIVA"), QStringLiteral("GEN"));
        r.setValue(QStringLiteral("PAISCODIGO"), QStringLiteral("ES"));
        r.setValue(QStringLiteral("ESGASOLINERA"), 0);
        // A payment day of 0 in the company settings means none, and the column is then left unset
        // instead of storing 0.
        if (e.EmpresaFacRecDiaPago1 > 0) r.setValue(QStringLiteral("DIAPAGO1"), e.EmpresaFacRecDiaPago1);
        if (e.EmpresaFacRecDiaPago2 > 0) r.setValue(QStringLiteral("DIAPAGO2"), e.EmpresaFacRecDiaPago2);
        if (e.EmpresaFacRecDiaPago3 >= 1) r.setValue(QStringLiteral("DIAPAGO3"), e.EmpresaFacRecDiaPago3);
    });
    c.onValidate(QStringLiteral("CODIGO"), [this](db::RecordSet& r, const QVariant& v) {
        // The check is skipped outside an edit and while sinComprobar is set, the flag whose
        // address GuardarAcreedor hands to the shared save.
        if (!enEdicion(r) || ficha_.sinComprobar) return;
        if (EsVacio(v)) throw db::Refused(QStringLiteral("El código no debe estar en blanco."));
        // The count ignores ESACREEDOR because both kinds draw on one code sequence: a creditor
        // cannot take a supplier's code.
        const int n = EnteroConsulta(*transaction_, QStringLiteral("SELECT COUNT(*) FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                                     {{QStringLiteral("EMPRESA"), Empresa()}, {QStringLiteral("CODIGO"), v.toInt()}});
        // A stored record finds itself under its own code, so one match is accepted there: record
        // 12 may keep 12, but changing it to an occupied 15 is refused. A record not yet stored
        // has no row of its own, so a single match is already a clash.
        if (n > 1 || (n == 1 && (!ficha_.guardado || v.toInt() != ficha_.codigoInicial)))
            throw db::Refused(QStringLiteral("El código indicado ya está siendo utilizado."));
    });
    sigueCodigo(c);
    // The lookup is limited to the module's own kind, so a supplier and a creditor may share a NIF
    // without matching each other here.
    avisaNif(c,
             QStringLiteral("SELECT CODIGO, NOMBRE FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND ESACREEDOR = :ESACREEDOR "
                            "AND NIF = :NIF ORDER BY CODIGO"),
             {{QStringLiteral("ESACREEDOR"), esAcreedor_ ? 1 : 0}}, Tipo(), false, false);
    // The name is copied just while the legal name is blank, so a later change of NOMBRE does not
    // overwrite it.
    c.onChange(QStringLiteral("NOMBRE"), [](db::RecordSet& r) {
        if (EsVacio(r.value(QStringLiteral("RAZONSOCIAL")))) r.setValue(QStringLiteral("RAZONSOCIAL"), r.value(QStringLiteral("NOMBRE")));
    });
    // Changing the country resets both the VAT class and the rate, the latter to the company's
    // default, replacing a rate entered by hand.
    c.onChange(QStringLiteral("PAISCODIGO"), [this](db::RecordSet& r) {
        r.setValue(QStringLiteral("CLASEIVA"), ClaseIvaPais(r.asString(QStringLiteral("PAISCODIGO"))));
        r.setValue(QStringLiteral("TIPOIVA"), sesion_->Empresa().TipoIVA.toDouble());
    });
    ValidaDiasPago(c);
    // The length is passed as a function, not a value: it is 0 when the rules are installed and
    // changes when RefrescaDatosContables loads the accounting data.
    ExpandeSubcuentaAlTeclear(c, QStringLiteral("SUBCUENTA"), [this] { return ContaNivelDesglose; });
    // Text made of blanks is stored as null; other text keeps its leading and trailing spaces.
    c.onSetText(QStringLiteral("OBSERVACIONES"), [](db::RecordSet&, const QString& t) { return t.trimmed().isEmpty() ? QVariant() : QVariant(t); });
    c.onSetText(QStringLiteral("CONCEPTOFACTURAS"), [](db::RecordSet&, const QString& t) { return QVariant(t.toUpper()); });
    // The record's own IBAN groups make its IBAN.
    for (int i = 1; i <= 9; ++i)
        c.onChange(QStringLiteral("IBAN%1").arg(i), [](db::RecordSet& r) {
            // A change in one group rebuilds the whole value from all nine, in order: "ES91" and
            // "2100" with the rest blank give "ES912100". Clearing every group stores null rather
            // than an empty string.
            QString iban;
            for (int g = 1; g <= 9; ++g) iban += r.asString(QStringLiteral("IBAN%1").arg(g)).trimmed();
            r.setValue(QStringLiteral("IBAN"), iban.isEmpty() ? QVariant() : QVariant(iban));
        });
}

void TDMAcreedores::instalaReglasDetalle()
{
    // Passed to the bank rules so that they can put the owner into edit. Calling edit only from
    // Browse leaves a record already being edited or inserted as it is.
    auto editaTitular = [this] {
        if (acreedor_.state() == db::RecordSet::State::Browse) acreedor_.edit();
    };
    for (db::RecordSet* r : {&cuentas_, &contactos_, &direcciones_, &bancos_}) {
        // A new detail row copies the owner's key as it stands at that moment. If the owner's code
        // changes later, the rows are brought into line during the save, in guarda. CODIGO numbers
        // the rows within this owner's list, not across the table.
        r->onNewRecord([this](db::RecordSet& h) {
            h.setValue(QStringLiteral("EMPRESA"), acreedor_.value(QStringLiteral("EMPRESA")));
            h.setValue(kTitular, acreedor_.value(QStringLiteral("CODIGO")));
            h.setValue(QStringLiteral("CODIGO"), siguienteDetalle(h));
        });
        if (r != &cuentas_)
            r->onSetText(QStringLiteral("OBSERVACIONES"), [](db::RecordSet&, const QString& t) {
                return t.trimmed().isEmpty() ? QVariant() : QVariant(t);
            });
    }
    ExpandeSubcuentaAlTeclear(cuentas_, QStringLiteral("CUENTA"), [this] { return ContaNivelDesglose; });
    cuentas_.onBeforePost([this](db::RecordSet& r) {
        // Without a loaded list nothing can be checked, so the row is posted after a warning
        // instead of being refused.
        if (!SubcuentasCargadas) {
            MensajeAviso(QStringLiteral("El ejercicio actual no está abierto por lo que no se ha podido comprobar la existencia de la subcuenta."),
                         true);
            return;
        }
        // The comparison is by the complete code, so a shortened entry has to be expanded before
        // the post; the rule on CUENTA above does that. Throwing here stops the post and
        // GuardarCuentaContable shows the text.
        if (!Subcuentas.contains(r.asString(QStringLiteral("CUENTA")).trimmed()))
            throw db::Refused(QStringLiteral("La subcuenta deudora indicada no existe en el ejercicio actual."));
    });
    ReglasContactos(contactos_, QStringLiteral("NOMCOMPLETO"));
    direcciones_.addCalculatedField({QStringLiteral("DIRECCIONPOSTAL"), db::FieldType::String, 1000},
                                    {QStringLiteral("TIPOVIA"), QStringLiteral("DIRECCION"), QStringLiteral("NUMERO"), QStringLiteral("PUERTA"),
                                     QStringLiteral("ESCALERA")},
                                    [](const db::RecordSet& r) {
                                        // Blank parts are left out together with their separator.
                                        // Street type and street are joined by a space, the rest
                                        // by commas, with the staircase before the door: Calle,
                                        // Mayor, number 5, staircase B and door 3 give "Calle
                                        // Mayor, 5, B, 3".
                                        QStringList partes;
                                        for (const char* c : {"TIPOVIA", "DIRECCION"}) {
                                            const QString t = r.asString(QString::fromLatin1(c)).trimmed();
                                            if (!t.isEmpty()) partes << t;
                                        }
                                        QString texto = partes.join(QLatin1Char(' '));
                                        for (const char* c : {"NUMERO", "ESCALERA", "PUERTA"}) {
                                            const QString t = r.asString(QString::fromLatin1(c)).trimmed();
                                            if (!t.isEmpty()) texto += QStringLiteral(", ") + t;
                                        }
                                        return QVariant(texto);
                                    });
    direcciones_.setLabel(QStringLiteral("DIRECCIONPOSTAL"), QStringLiteral("Dirección completa"));
    ReglasBancosTitular(bancos_, acreedor_, QStringLiteral("CODIGO"), editaTitular);
    // Must exist before IbanBancos or AsignaIBAN is called, since both dereference it. It is
    // declared after bancos_ and so is destroyed before the set it works on.
    iban_ = std::make_unique<SincronizaIban>(bancos_);
}

void TDMAcreedores::RefrescaDatosContables()
{
    try {
        // The data is read into locals and the public members are assigned only once the read and
        // the conversion have succeeded, so a failure leaves the earlier list and length usable.
        DatosEnlace datos = LeeDatosEnlace(sesion_->Empresa().EmpresaAbreviatura, true);
        // Having no accounting data is not treated as an error: the method returns without a
        // message and keeps what was loaded before.
        if (!datos.Cargado) return;
        QSet<QString> codigos;
        codigos.reserve(datos.Subcuentas.size());
        for (const auto& [codigo, descripcion] : datos.Subcuentas) codigos.insert(codigo);
        ContaNivelDesglose = datos.NivelDesglose;
        Subcuentas = std::move(codigos);
        SubcuentasCargadas = true;
    } catch (const std::exception& e) {
        MensajeAviso(QStringLiteral("Ha ocurrido un problema recuperando las subcuentas:\r\n") + TextoExcepcion(e), true);
    }
}

void TDMAcreedores::AbreLista()
{
    AbreHijos(*transaction_, {&lista_}, {{QStringLiteral("EMPRESA"), Empresa()}, {QStringLiteral("ESACREEDOR"), esAcreedor_ ? 1 : 0}});
}

void TDMAcreedores::abreHijos()
{
    // The children are opened with the key of the record in acreedor_, which must therefore be
    // loaded first.
    AbreHijos(*transaction_, {&cuentas_, &contactos_, &direcciones_, &bancos_}, ClaveTitular(acreedor_));
}

void TDMAcreedores::Nuevo() { nuevoRegistro(); }

bool TDMAcreedores::Selecciona(int codigo) { return abreRegistro(codigo, false); }

bool TDMAcreedores::Modificar(int codigo)
{
    // Uses the same loader as Selecciona, with the second argument asking for the record to be put
    // into edit.
    if (abreRegistro(codigo, true)) return true;
    MensajeError(QStringLiteral("No existe ningún %1 con código %2.").arg(Tipo()).arg(codigo), true);
    return false;
}

bool TDMAcreedores::HayCambios() const
{
    // A detail row being edited counts as a change even before it is posted. The main record does
    // not count for its state alone, because Modificar puts it into edit before the user has typed
    // anything.
    for (const db::RecordSet* r : {&acreedor_, &cuentas_, &contactos_, &direcciones_, &bancos_})
        if (r->isOpen() && (r->hasPendingChanges() || (r != &acreedor_ && enEdicion(*r)))) return true;
    return false;
}

// Writes the main record and its details, with antesDeConfirmar passed along to run before the
// commit. If that step throws, the lines after it do not run, so the record is not marked as saved
// and no one is notified.
void TDMAcreedores::guarda()
{
    // Detail rows follow the record's key (it may have been renumbered).
    GuardaTitular(*transaction_, acreedor_, {{&cuentas_, kTitular}, {&contactos_, kTitular}, {&direcciones_, kTitular}, {&bancos_, kTitular}},
                  antesDeConfirmar);
    ficha_.guardada(acreedor_);
    avisaGuardado();
}

void TDMAcreedores::refrescaPrincipal()
{
    // The main module may not exist, in which case there is nothing to refresh.
    if (TDMPrincipal* dm = DMPrincipal()) {
        if (esAcreedor_) dm->RefrescaAcreedores();
        else dm->RefrescaProveedores();
    }
}

void TDMAcreedores::avisaGuardado()
{
    refrescaPrincipal();
    // Sends the code of the saved record, or 0 when no record is loaded; listeners have to accept
    // 0.
    emit Guardado(acreedor_.isOpen() && !acreedor_.isEmpty() ? acreedor_.value(QStringLiteral("CODIGO")).toInt() : 0);
}

bool TDMAcreedores::GuardarAcreedor()
{
    AvisosGuardado avisos;
    avisos.quien = Tipo();
    avisos.columnasObligatorias = {QStringLiteral("CODIGO")};
    avisos.textoObligatorios = QStringLiteral("Debe especificar el código de %1.").arg(Tipo());
    avisos.textoRelacionados = QStringLiteral("Está intentando eliminar algún dato relacionado en otra parte del programa.\r\n"
                                              "Los cambios no serán guardados.");
    // The callback receives the transaction and company, so a replacement code for a new record is
    // computed from the data that the save sees. The pointer gives the shared save the flag that
    // the CODIGO validation reads, letting it suspend that check while it assigns a code.
    return guardaTercero(QStringLiteral("PROVEEDORES"), avisos,
                         [this](db::Transaction& t, int empresa) { return siguienteCodigo(t, empresa); }, &ficha_.sinComprobar);
}

void TDMAcreedores::Cancelar()
{
    // These are the same five sets that HayCambios examines; the list and the search take no part
    // in an edit and are left alone.
    DescartaCambios(*transaction_, {&cuentas_, &contactos_, &direcciones_, &bancos_, &acreedor_});
}

bool TDMAcreedores::GuardarCuentaContable()
{
    try {
        // Posting runs the sub-account check and places the row in the cached updates, not in the
        // database. With no row in edit the result is true. Only db::Refused becomes false; other
        // exceptions reach the caller.
        if (enEdicion(cuentas_)) cuentas_.post();
        return true;
    } catch (const db::Refused& e) {
        if (!e.message().isEmpty()) MensajeAviso(e.message(), true);
        return false;
    }
}

void TDMAcreedores::EliminarCuenta()
{
    if (!cuentas_.isOpen() || cuentas_.isEmpty()) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de quere eliminar la cuenta?"), 2, true)) return;
    // The deletion is cached like any other detail change, so Cancelar still brings the row back.
    cuentas_.remove();
}

bool TDMAcreedores::Eliminar(int codigo)
{
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminarlo?"), 2, true)) return false;
    const bool eliminado = EnTransaccionPropia(*sesion_, QStringLiteral("Ha ocurrido un error:\r\n"), [&](db::Transaction& t) {
        // TIPO must match the capitalised text in FACTURASAJENAS.TIPOPROVEEDOR; Tipo() returns
        // lower case and is used for messages.
        const QVariantMap p{{QStringLiteral("EMPRESA"), Empresa()}, {QStringLiteral("CODIGO"), codigo},
                            {QStringLiteral("TIPO"), esAcreedor_ ? QStringLiteral("Acreedor") : QStringLiteral("Proveedor")}};
        // Invoices would be left naming nobody.
        if (EnteroConsulta(t, QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = :EMPRESA AND TIPOPROVEEDOR = :TIPO "
                                             "AND ACREPROVCODIGO = :CODIGO"),
                           p) > 0) {
            MensajeError(QStringLiteral("No se puede eliminar porque este %1 tiene facturas recibidas.").arg(Tipo()), true);
            return false;
        }
        // The details go with it, or a later record under the same code would inherit them.
        BorraFilasTitular(t,
                          {{QStringLiteral("PROVEEDORESCUENTASCONTABLES"), kTitular}, {QStringLiteral("PROVEEDORESCONTACTOS"), kTitular},
                           {QStringLiteral("PROVEEDORESDIRECCIONES"), kTitular}, {QStringLiteral("PROVEEDORESBANCOS"), kTitular},
                           {QStringLiteral("PROVEEDORES"), QStringLiteral("CODIGO")}},
                          Empresa(), codigo);
        return true;
    });
    // Reached with false both when the invoices block the deletion and when the transaction fails,
    // so the refresh and the signal happen only after a real deletion.
    if (!eliminado) return false;
    refrescaPrincipal();
    // The deleted code no longer exists, so 0 is sent in its place.
    emit Guardado(0);
    return true;
}

int TDMAcreedores::DuplicaAcreedor(int codigo, int empresaDestino)
{
    const int origen = Empresa();
    int nuevo = 0;
    const bool copiado = EnTransaccionPropia(*sesion_, QStringLiteral("Ha ocurrido un error copiando el %1:\r\n").arg(Tipo()), [&](db::Transaction& t) {
        CompruebaEmpresaDestino(t, empresaDestino);
        // Numbered in the destination company: if its highest code is 40, the copy becomes 41
        // whatever the source code was.
        nuevo = siguienteCodigo(t, empresaDestino);
        const QString columnas = kColumnasCopia.join(QStringLiteral(", "));
        // One arg call fills both places of %1, which keeps the target and source columns in the
        // same order. The casts give a type to parameters that stand alone in a select list, where
        // the server cannot infer one. Columns outside the list, such as IBAN and TIPOIMPUESTO,
        // are not carried over.
        db::Query q(t, QStringLiteral("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, %1) SELECT CAST(:DESTINO AS INTEGER), CAST(:NUEVO AS INTEGER), %1 "
                                      "FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO")
                           .arg(columnas));
        q.bind(QStringLiteral("DESTINO"), empresaDestino);
        q.bind(QStringLiteral("NUEVO"), nuevo);
        q.bind(QStringLiteral("EMPRESA"), origen);
        q.bind(QStringLiteral("CODIGO"), codigo);
        q.execute();
        // An INSERT from a SELECT that finds no row succeeds without inserting, so the row count
        // is what reveals a wrong code. The exception ends the work before any sub-accounts are
        // copied.
        if (q.rowsAffected() == 0) throw EVelmora(QStringLiteral("El %1 %2 no existe.").arg(Tipo()).arg(codigo));
        // The debit sub-accounts are the one detail list copied; contacts, addresses and bank
        // accounts stay with the source. The values given replace the company and the owner's code
        // in the new rows.
        CopiaFilas(t, QStringLiteral("PROVEEDORESCUENTASCONTABLES"), kTitular, origen, codigo,
                   {{QStringLiteral("EMPRESA"), empresaDestino}, {kTitular, nuevo}});
        return true;
    });
    if (!copiado) return 0;
    // A copy made in another company does not appear in the current lists, so there is nothing to
    // refresh or announce.
    if (empresaDestino == origen) {
        refrescaPrincipal();
        emit Guardado(nuevo);
    }
    return nuevo;
}

void TDMAcreedores::Busca(BusquedaAcreedor tipo, const QString& texto)
{
    busqueda_.close();
    // One statement serves all five kinds of search: a condition whose parameter is null or empty
    // is true for each row, so just the filter given a value narrows the result. Text is matched
    // anywhere in the column, ignoring case.
    busqueda_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, NIF, NOMBRE, TELEFONO FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND ESACREEDOR = :ESACREEDOR "
        "AND (CAST(:CODIGO AS INTEGER) IS NULL OR CAST(:CODIGO AS INTEGER) = -1 OR CODIGO = :CODIGO) "
        "AND (COALESCE(CAST(:NIF AS VARCHAR(250)), '') = '' OR UPPER(NIF) CONTAINING UPPER(CAST(:NIF AS VARCHAR(250)))) "
        "AND (COALESCE(CAST(:NOMBRE AS VARCHAR(250)), '') = '' OR UPPER(NOMBRE) CONTAINING UPPER(CAST(:NOMBRE AS VARCHAR(250)))) "
        "AND (COALESCE(CAST(:RAZONSOCIAL AS VARCHAR(250)), '') = '' OR UPPER(RAZONSOCIAL) CONTAINING UPPER(CAST(:RAZONSOCIAL AS VARCHAR(250)))) "
        "AND (COALESCE(CAST(:LOCALIDAD AS VARCHAR(250)), '') = '' OR UPPER(LOCALIDAD) CONTAINING UPPER(CAST(:LOCALIDAD AS VARCHAR(250)))) "
        "ORDER BY EMPRESA, CODIGO"));
    busqueda_.setLabel(QStringLiteral("CODIGO"), QStringLiteral("Codigo"));
    busqueda_.setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"));
    busqueda_.setLabel(QStringLiteral("TELEFONO"), QStringLiteral("Teléfono"));
    busqueda_.setParam(QStringLiteral("EMPRESA"), Empresa());
    busqueda_.setParam(QStringLiteral("ESACREEDOR"), esAcreedor_ ? 1 : 0);
    // All filters are cleared first, since the set is reused and a value from the previous search
    // would otherwise still narrow this one.
    for (const char* p : {"CODIGO", "NIF", "NOMBRE", "RAZONSOCIAL", "LOCALIDAD"}) busqueda_.setParam(QString::fromLatin1(p), QVariant());
    switch (tipo) {
    case BusquedaAcreedor::Codigo: {
        bool ok = false;
        const int n = texto.trimmed().toInt(&ok);
        // The query treats -1 as no filter: "12" looks for code 12, while "abc" or an empty text
        // fails to convert and lists all the records of the kind.
        busqueda_.setParam(QStringLiteral("CODIGO"), ok ? n : -1);
        break;
    }
    case BusquedaAcreedor::Nif: busqueda_.setParam(QStringLiteral("NIF"), texto); break;
    case BusquedaAcreedor::Nombre: busqueda_.setParam(QStringLiteral("NOMBRE"), texto); break;
    case BusquedaAcreedor::RazonSocial: busqueda_.setParam(QStringLiteral("RAZONSOCIAL"), texto); break;
    case BusquedaAcreedor::Localidad: busqueda_.setParam(QStringLiteral("LOCALIDAD"), texto); break;
    }
    AbreBusqueda(busqueda_, *transaction_);
}

TDMAcreedores* AbreModuloAcreedores(TListaDM& lista, TContextoSesion& sesion, bool esAcreedor)
{
    const QString nombre = esAcreedor ? QStringLiteral("DMAcreedores") : QStringLiteral("DMProveedores");
    // The cast gives null when no module of that name is open, and the branch below then creates
    // it.
    auto* modulo = qobject_cast<TDMAcreedores*>(BuscaDM(nombre));
    if (!modulo) {
        // Owned by the application object rather than by the caller, because the module is shared
        // and may outlive the window that first asked for it.
        if (esAcreedor) modulo = new TDMAcreedores(sesion, QCoreApplication::instance());
        else modulo = new TDMProveedores(sesion, QCoreApplication::instance());
    }
    // The use is registered for a module just created and for one found open alike, so each call
    // adds one use to be released through the list.
    detail::RegistraUsoDM(lista, modulo);
    return modulo;
}

} // namespace treasury
