/*
 * Data module behind the carrier record: it loads one carrier with its contacts, addresses and
 * bank accounts, applies defaults and checks while fields change, and saves, cancels, deletes or
 * copies the whole. The constructor installs the rules and the fixed statements before any rows
 * are shown. Edits to those four record sets wait in cached updates until they are saved together
 * on one transaction, while vehicles, drivers, the carrier list and the searches are only read
 * here. Saves and deletions refresh the main data module, when there is one, and emit Guardado.
 */
#include "masterdata/Transportistas.h"

#include <QLocale>
#include <tuple>

#include <QDateTime>
#include <QHash>
#include <QTimer>

#include "accounting/UtilidadesContabilidad.h"
#include "base/Excepciones.h"
#include "base/UtilidadesDigitosControl.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Events.h"
#include "masterdata/AvisosMaestros.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "db/RowConflict.h"
#include "masterdata/Agenda.h"
#include "masterdata/Conductores.h"
#include "masterdata/Vehiculos.h"
#include "masterdata/EnlaceContable.h"
#include "masterdata/ReglasTerceros.h"
#include "masterdata/TarifaCopia.h"
#include "masterdata/Tarifas.h"
#include "base/Reloj.h"

namespace masterdata {

namespace {

// A rule in instalaReglas stores each of these as null when only blanks are typed. The list
// statement in the constructor names the same four columns again to shorten them, so a new long
// text has to be added in both places.
const QStringList kTextosLargos = {QStringLiteral("OBSERVACIONES"), QStringLiteral("OBSERVACIONESADMIN"),
                                   QStringLiteral("AVISOTRANSTEXTO"), QStringLiteral("AVISOFACTEXTO")};
// Warn flag -> its block flag.
const QList<QPair<QString, QString>> kBloqueos = {
    {QStringLiteral("AVISOCERTIFICADO"), QStringLiteral("AVISOCERTIFICADOBLOQUEAR")},
    {QStringLiteral("AVISOSEGURO"), QStringLiteral("AVISOSEGUROBLOQUEAR")},
    {QStringLiteral("AVISOHOMOLOGACION"), QStringLiteral("AVISOHOMOLOGACIONBLOQUEAR")},
    {QStringLiteral("AVISOTARJETATRANSPORTE"), QStringLiteral("AVISOTARJETATRANSPORTEBLOQUEAR")}};

bool enEdicion(const db::RecordSet& r) { return r.state() == db::RecordSet::State::Edit || r.state() == db::RecordSet::State::Insert; }


} // namespace

// Sets up statements, captions and rules; the rows come later, from AbreLista, the record calls
// and the searches. Only the reading of the accounting level is allowed to fail here: it is
// caught, so the module is still built.
TDMTransportistas::TDMTransportistas(TContextoSesion& sesion, QObject* parent)
    : ModuloTercero(sesion, parent)
{
    // agendaPropia_ owns the object and agenda_ is the plain pointer the date rules use and test.
    // It works on this module's transaction_, the same one the carrier is saved on.
    agendaPropia_ = std::make_unique<AgendaEnTransaccion>(sesion, *transaction_);
    agenda_ = agendaPropia_.get();
    PreparaRegistro(transportista_, QStringLiteral("TRANSPORTISTAS"));
    const QList<QPair<db::RecordSet*, QString>> hijos = {{&contactos_, QStringLiteral("TRANSPORTISTASCONTACTOS")},
                                                         {&direcciones_, QStringLiteral("TRANSPORTISTASDIRECCIONES")},
                                                         {&bancos_, QStringLiteral("TRANSPORTISTASBANCOS")}};
    // The three child tables share one shape, so one statement serves them all: `%1` is the table,
    // :CODIGO is the carrier's code and not the row's own. The row's CODIGO is the third part of
    // the update key, after company and carrier.
    for (const auto& [r, tabla] : hijos) {
        r->setSelectSql(QStringLiteral("SELECT * FROM %1 WHERE EMPRESA = :EMPRESA AND TRANSPORTISTA = :CODIGO "
                                       "ORDER BY EMPRESA, TRANSPORTISTA, CODIGO").arg(tabla));
        r->setUpdateTable(tabla, {QStringLiteral("EMPRESA"), QStringLiteral("TRANSPORTISTA"), QStringLiteral("CODIGO")});
    }
    // Posting a row in these four only reaches the cache; the database changes when guarda writes
    // them. HayCambios and Cancelar work on the same four sets, so a further editable child has to
    // be added to those places too, and to guarda.
    for (db::RecordSet* r : {&transportista_, &contactos_, &direcciones_, &bancos_}) r->setCachedUpdates(true);
    // Vehicles and drivers get no update table and no cached updates: here they are lists to look
    // at, and they take no part in saving or cancelling the carrier.
    vehiculos_.setSelectSql(QStringLiteral("SELECT CODIGO, MATRICULA, TIPO, MARCA, MODELO FROM VEHICULOS "
                                           "WHERE EMPRESA = :EMPRESA AND CODTRANSPORTISTA = :CODIGO ORDER BY MATRICULA"));
    conductores_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, APELLIDO1, APELLIDO2, VEHICULO, REMOLQUE FROM CONDUCTORES "
                                             "WHERE EMPRESA = :EMPRESA AND CODTRANSPORTISTA = :CODIGO ORDER BY NOMBRE"));
    // Every column but the long texts (their first 2048 characters instead), the names of the
    // homologation type, country and payment term, and the three contacts.
    {
        QString contactos;
        QString uniones;
        // Each turn adds one contact's columns and its join. For the first, alias C1 and prefix
        // CTPPAL give CTPPALNOMBRE, CTPPALTELEFONO, CTPPALMOVIL and CTPPALEMAIL. The prefix is put
        // in capitals so that the result matches the column names in the captions below.
        for (const auto& [prefijo, alias, columna] : {std::tuple{"CtPpal", "C1", "CONTACTOPRINCIPAL"},
                                                      std::tuple{"CtFact", "C2", "CONTACTOFACTURACION"},
                                                      std::tuple{"CtPagos", "C3", "CONTACTOPAGOS"}}) {
            const QString a = QString::fromLatin1(alias);
            const QString p = QString::fromLatin1(prefijo).toUpper();
            // Joining a null with || makes the whole text null in SQL, hence a COALESCE around
            // every part: a contact without a second surname still shows its name. The cast fixes
            // the width of the result at 250 characters.
            contactos += QStringLiteral(", CAST(SUBSTRING(TRIM(COALESCE(TRIM(COALESCE(%1.TRATAMIENTO, '') || COALESCE(%1.NOMBRE, '')), ' ') "
                                        "|| ' ' || COALESCE(%1.APELLIDO1, ' ') || ' ' || COALESCE(%1.APELLIDO2, ' ')) FROM 1 FOR 250) AS VARCHAR(250)) "
                                        "AS %2NOMBRE, %1.TELEFONO AS %2TELEFONO, %1.MOVIL AS %2MOVIL, %1.EMAIL AS %2EMAIL")
                             .arg(a, p);
            // A left join, so a carrier without that contact stays in the list with empty columns.
            // Company and carrier are compared as well as the code, because the contact's key is
            // made of all three.
            uniones += QStringLiteral(" LEFT JOIN TRANSPORTISTASCONTACTOS %1 ON %1.EMPRESA = T.EMPRESA AND %1.TRANSPORTISTA = T.CODIGO "
                                      "AND %1.CODIGO = T.%2")
                           .arg(a, QString::fromLatin1(columna));
        }
        QString largos;
        // The shortened text keeps the name of its column, so captions and readers of the list
        // find it as if it were the column itself.
        for (const char* c : {"OBSERVACIONES", "OBSERVACIONESADMIN", "AVISOTRANSTEXTO", "AVISOFACTEXTO"})
            largos += QStringLiteral(", CAST(SUBSTRING(T.%1 FROM 1 FOR 2048) AS VARCHAR(2048)) AS %1").arg(QString::fromLatin1(c));
        // The three texts are filled in by a single arg call, which replaces `%1`, `%2` and `%3`
        // in one pass. The extra columns go straight after TIPOHOMOLOGACION and the joins just
        // before WHERE, so each fragment brings its own leading comma or blank. With ESTAACTIVO at
        // 1 the first condition is true for every row and the leaving date no longer matters.
        lista_.setSelectSql(QStringLiteral(
            "SELECT T.CODIGO, T.NOMBRE, T.NIF, TRIM(COALESCE(T.TIPOVIA || ' ', '') || COALESCE(T.DIRECCION, '') "
            "|| COALESCE(', ' || T.NUMERO, '')) AS DIRECCIONPOSTAL, T.LOCALIDAD, T.TELEFONO, T.RAZONSOCIAL, T.EMAIL, T.FECHABAJA, "
            "T.EMPRESA, T.PCSCODE, T.IDBOLSACARGAS, T.TIPOVIA, T.DIRECCION, T.NUMERO, T.PUERTA, T.ESCALERA, T.PROVINCIA, T.CODPOSTAL, "
            "T.PAIS, T.PAISCODIGO, T.TELEFONO2, T.FAX, T.SUBCUENTA, T.TIPOIVA, T.TIPORE, T.TIPOIRPF, T.CLASEIVA, T.TIPOIMPUESTO, "
            "T.DESCUENTO, T.SERIE, T.FORMAPAGO, T.DIAPAGO1, T.DIAPAGO2, T.DIAPAGO3, T.VTOSENVIODOC, T.BANCOPREFERIDO, "
            "T.CONTACTOPRINCIPAL, T.CONTACTOFACTURACION, T.CONTACTOPAGOS, T.PORCENTAJEPRECIOVENTA, T.AVISOTRANSNIVEL, "
            "T.AVISOTRANSBLOQUEAR, T.AVISOFACNIVEL, T.AVISOFACBLOQUEAR, T.FECHAENVIOCERTIFICADO, T.FECHARECEPCIONCERTIFICADO, "
            "T.CADUCIDADCERTIFICADO, T.FECHARECEPCIONCERTIFICADOSS, T.CADUCIDADCERTIFICADOSS, T.AVISOCERTIFICADO, "
            "T.AVISOCERTIFICADOBLOQUEAR, T.VENCIMIENTOSEGURO, T.AVISOSEGURO, T.AVISOSEGUROBLOQUEAR, T.CADUCIDADTARJETATRANSPORTE, "
            "T.AVISOTARJETATRANSPORTE, T.AVISOTARJETATRANSPORTEBLOQUEAR, T.HOMOLOGACION, T.FECHAHOMOLOGACION, T.AVISOHOMOLOGACION, "
            "T.AVISOHOMOLOGACIONBLOQUEAR, T.COLABORADOR, T.INSERCION, T.USUARIO, T.USUARIOCOMPARTIDO, "
            "T.CALIDADVALORACIONES, T.CALIDADMEDIA, P.NOMBRE AS PAISNOMBRE, F.NOMBRE AS FORMAPAGONOMBRE, "
            "H.NOMBRE AS TIPOHOMOLOGACION%1%2 FROM TRANSPORTISTAS T LEFT JOIN PAISES P ON TRIM(P.CODIGO) = T.PAISCODIGO "
            "LEFT JOIN FORMAPAGO F ON F.EMPRESA = T.EMPRESA AND F.CODIGO = T.FORMAPAGO "
            "LEFT JOIN TIPOSHOMOLOGACION H ON H.CODIGO = T.HOMOLOGACION%3 "
            "WHERE T.EMPRESA = :EMPRESA AND (CAST(:ESTAACTIVO AS INTEGER) = 1 OR T.FECHABAJA IS NULL OR T.FECHABAJA > CAST(:HOY AS DATE)) "
            "ORDER BY T.CODIGO").arg(largos, contactos, uniones));
    }
    // Columns the user may add to the list, by their captions.
    const QList<QPair<const char*, const char*>> titulos = {
        {"RAZONSOCIAL", "Razón social"}, {"FECHABAJA", "Fecha baja"}, {"IDBOLSACARGAS", "Id. bolsa de cargas"}, {"TIPOVIA", "Vía"},
        {"DIRECCION", "Dirección"}, {"NUMERO", "Nº"}, {"PUERTA", "Pta."}, {"ESCALERA", "Esc."}, {"PROVINCIA", "Provincia"},
        {"CODPOSTAL", "Cód. postal"}, {"PAIS", "País"}, {"TELEFONO2", "Teléfono 2"}, {"FAX", "Fax"}, {"TIPOIVA", "% IVA"},
        {"TIPORE", "% R. E."}, {"TIPOIRPF", "% IRPF"}, {"TIPOIMPUESTO", "Tipo impuesto"}, {"DESCUENTO", "% Dto."},
        {"FORMAPAGONOMBRE", "Forma de pago"}, {"DIAPAGO1", "Día pago 1"}, {"DIAPAGO2", "Día pago 2"}, {"DIAPAGO3", "Día pago 3"},
        {"VTOSENVIODOC", "Recalcular vtos."}, {"BANCOPREFERIDO", "Banco pref."}, {"CONTACTOFACTURACION", "Cód. cto. facturación"},
        {"CONTACTOPAGOS", "Cód. cto. pagos"}, {"PORCENTAJEPRECIOVENTA", "% s/ precio venta"}, {"OBSERVACIONES", "Observaciones"},
        {"OBSERVACIONESADMIN", "Observaciones administrativas"}, {"AVISOTRANSTEXTO", "Aviso transportes"}, {"AVISOFACTEXTO", "Aviso facturas"},
        {"AVISOTRANSBLOQUEAR", "Bloquear transportes"}, {"AVISOFACBLOQUEAR", "Bloquear facturas"},
        {"FECHAENVIOCERTIFICADO", "Envío cert."}, {"FECHARECEPCIONCERTIFICADO", "Recepción cert."}, {"CADUCIDADCERTIFICADO", "Cad. certificado"},
        {"FECHARECEPCIONCERTIFICADOSS", "Recep. cert. S.S."}, {"CADUCIDADCERTIFICADOSS", "Cad. cert. S.S."},
        {"AVISOCERTIFICADO", "Informar certificado"}, {"VENCIMIENTOSEGURO", "Vto. seguro"}, {"AVISOSEGURO", "Informar seguro"},
        {"CADUCIDADTARJETATRANSPORTE", "Vto. tarjeta tte."}, {"AVISOTARJETATRANSPORTE", "Informar tarjeta tte."},
        {"AVISOTARJETATRANSPORTEBLOQUEAR", "Bloquear tarjeta tte."}, {"HOMOLOGACION", "Homologación"}, {"FECHAHOMOLOGACION", "Fecha homol."},
        {"AVISOHOMOLOGACION", "Informar homologación"}, {"COLABORADOR", "Colaborador"}, {"INSERCION", "Fecha alta"},
        {"CALIDADVALORACIONES", "Valoraciones"}, {"CALIDADMEDIA", "Valoración media"}, {"CTPPALNOMBRE", "Contacto ppal."},
        {"CTPPALTELEFONO", "Teléfono cto. ppal."}, {"CTPPALMOVIL", "Móvil cto. ppal."}, {"CTPPALEMAIL", "E-mail cto. ppal."},
        {"CTFACTNOMBRE", "Cto. facturación"}, {"CTFACTTELEFONO", "Teléfono cto. facturación"}, {"CTFACTMOVIL", "Móvil cto. facturación"},
        {"CTFACTEMAIL", "E-mail cto. facturación"}, {"CTPAGOSNOMBRE", "Cto. pagos"}, {"CTPAGOSTELEFONO", "Teléfono cto. pagos"},
        {"CTPAGOSMOVIL", "Móvil cto. pagos"}, {"CTPAGOSEMAIL", "E-mail cto. pagos"}};
    // The captions hold accented letters and are read as UTF-8; the column names are plain ASCII,
    // for which Latin-1 is enough.
    for (const auto& [c, t] : titulos) lista_.setLabel(QString::fromLatin1(c), QString::fromUtf8(t));
    // A null count shows as blank, so it can be told from a real 0. Other values get the Spanish
    // thousands point: 12345 becomes 12.345.
    lista_.onGetText(QStringLiteral("CALIDADVALORACIONES"), [](const db::RecordSet&, const QVariant& v) {
        return v.isNull() || !v.isValid() ? QString() : QLocale(QLocale::Spanish, QLocale::Spain).toString(v.toLongLong());
    });
    lista_.onGetText(QStringLiteral("CALIDADMEDIA"), [](const db::RecordSet&, const QVariant& v) {
        if (v.isNull() || !v.isValid()) return QString();
        // "#,##0.#": one decimal at most, none when it is zero.
        QString t = QLocale(QLocale::Spanish, QLocale::Spain).toString(v.toDouble(), 'f', 1);
        // Rounding comes first and the cut second: 8.96 becomes "9,0" and then "9", while 4.5
        // stays "4,5". The comma is certain because the locale is fixed and not taken from the
        // machine.
        if (t.endsWith(QStringLiteral(",0"))) t.chop(2);
        return t;
    });
    lista_.setLabel(QStringLiteral("CODIGO"), QStringLiteral("Código"));
    lista_.setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"));
    lista_.setLabel(QStringLiteral("NIF"), QStringLiteral("NIF"));
    lista_.setLabel(QStringLiteral("DIRECCIONPOSTAL"), QStringLiteral("Domicilio"));
    lista_.setLabel(QStringLiteral("LOCALIDAD"), QStringLiteral("Localidad"));
    lista_.setLabel(QStringLiteral("TELEFONO"), QStringLiteral("Teléfono"));
    instalaReglas();
    instalaReglasHijos();
    // Level 0 stands in when the accounting link can't be read. The user is told, and the
    // carrier's other data can still be used.
    try {
        contaNivelDesglose_ = NivelDesgloseEnlace(sesion.Empresa().EmpresaAbreviatura);
    } catch (const std::exception& e) {
        contaNivelDesglose_ = 0;
        MensajeAviso(QStringLiteral("Ha ocurrido un problema recuperando las subcuentas:\r\n") + TextoExcepcion(e), true);
    }
    // A vehicle of this carrier committed in the session (new, moved here or away, deleted):
    // its list is read again.
    connect(&TAvisosMaestros::De(sesion), &TAvisosMaestros::VehiculoGuardado, this, [this](int vehiculo, int propietario) {
        // Nothing to compare with until a carrier is loaded and its vehicles have been opened.
        if (!transportista_.isOpen() || transportista_.isEmpty() || !vehiculos_.isOpen()) return;
        const int propio = transportista_.value(QStringLiteral("CODIGO")).toInt();
        bool listado = false;
        // Looks for the vehicle among the rows already shown, which is how one that has moved to
        // another carrier is noticed: its new owner no longer matches, but the old row is still on
        // display.
        for (int i = 0; i < vehiculos_.rowCount() && !listado; ++i)
            listado = vehiculos_.valueAt(i, vehiculos_.fieldIndex(QStringLiteral("CODIGO"))).toInt() == vehiculo;
        // With carrier 7 loaded, a vehicle saved for 7 causes a reread, and so does one without an
        // owner. Vehicle 30 saved for carrier 9 does so only if 30 is in the list shown; otherwise
        // the notice is ignored.
        if (propietario == propio || propietario <= 0 || listado) RefrescarVehiculos();
    });
}

// The destructor's body runs before members and base are destroyed, so the record sets are closed
// while the transaction they were opened on is still there.
TDMTransportistas::~TDMTransportistas()
{
    for (db::RecordSet* r : {&transportista_, &contactos_, &direcciones_, &bancos_, &vehiculos_, &conductores_, &lista_, &busqueda_, &busquedaContactos_})
        r->close();
}

int TDMTransportistas::Empresa() const { return sesion_->EmpresaCodigo(); }

// One above the highest code of the company: with 41 as the highest, the next is 42. Gaps lower
// down are not filled, but a deleted highest code is given out again. Nothing is reserved, so two
// sessions creating a carrier at once can both get 42 until one of them saves.
int TDMTransportistas::siguienteCodigo(db::Transaction& t, int empresa)
{
    return EnteroConsulta(t, QStringLiteral("SELECT MAX(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA"),
                          {{QStringLiteral("EMPRESA"), empresa}}) + 1;
}

// Advances a Firebird generator by one and returns the new value. RDB$DATABASE has exactly one
// row, so the generator moves once per call. Generators stand outside transaction control: a
// number taken for a row that is later discarded is not handed out again, and gaps are normal. The
// name goes into the statement as text because an identifier can't be a parameter; the callers
// pass literals.
int TDMTransportistas::generador(const char* nombre)
{
    db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
    const int v = EnteroConsulta(t, QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(QString::fromLatin1(nombre)), {});
    t.commit();
    return v;
}

// Installs what happens to the carrier's own fields: defaults for a new record, reactions to a
// changed field and the checks before posting. Called from the constructor, so the rules are in
// place before any carrier is loaded. The lambdas read the company settings when they run, not
// when they are installed.
void TDMTransportistas::instalaReglas()
{
    db::RecordSet& c = transportista_;
    c.setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"));
    c.onNewRecord([this](db::RecordSet& r) {
        const TAjustesEmpresa& e = sesion_->Empresa();
        r.setValue(QStringLiteral("EMPRESA"), Empresa());
        // A provisional number: it is worked out now, but the row is written much later, and
        // another session may have used it by then. Guardar passes on the same calculation for
        // that case.
        r.setValue(QStringLiteral("CODIGO"), siguienteCodigo(*transaction_, Empresa()));
        r.setValue(QStringLiteral("TIPOIVA"), e.TipoIVA.toDouble());
        r.setValue(QStringLiteral("TIPOIMPUESTO"), e.TipoImpuesto);
        r.setValue(QStringLiteral("TIPORE"), 0);
        r.setValue(QStringLiteral("CLASEIVA"), QStringLiteral("GEN"));
        r.setValue(QStringLiteral("TIPOIRPF"), 0);
        r.setValue(QStringLiteral("PAISCODIGO"), QStringLiteral("ES"));
        for (const char* f : {"AVISOTRANSNIVEL", "AVISOTRANSBLOQUEAR", "AVISOFACNIVEL", "AVISOFACBLOQUEAR", "AVISOHOMOLOGACION",
                              "AVISOHOMOLOGACIONBLOQUEAR", "COLABORADOR"})
            r.setValue(QString::fromLatin1(f), 0);
        // The certificate notices of a new carrier come from the company settings. aplicaPais sets
        // the same two fields again when the country changes, so both places have to agree.
        r.setValue(QStringLiteral("AVISOCERTIFICADO"), e.EmpresaTranspAvisoCertificado ? 1 : 0);
        r.setValue(QStringLiteral("AVISOCERTIFICADOBLOQUEAR"), e.EmpresaTranspAvisoCertificadoBloquear ? 1 : 0);
        // Insurance follows the transport-card settings.
        r.setValue(QStringLiteral("AVISOSEGURO"), e.EmpresaTranspAvisoTarjetaTte ? 1 : 0);
        r.setValue(QStringLiteral("AVISOTARJETATRANSPORTE"), e.EmpresaTranspAvisoTarjetaTte ? 1 : 0);
        r.setValue(QStringLiteral("AVISOSEGUROBLOQUEAR"), e.EmpresaTranspAvisoTarjetaTteBloquear ? 1 : 0);
        r.setValue(QStringLiteral("AVISOTARJETATRANSPORTEBLOQUEAR"), e.EmpresaTranspAvisoTarjetaTteBloquear ? 1 : 0);
        // Without a valid user the field is left as it is instead of being filled with an empty
        // value.
        if (const QVariant u = UsuarioDeFicha(*sesion_); u.isValid()) r.setValue(QStringLiteral("USUARIO"), u);
        r.setValue(QStringLiteral("INSERCION"), reloj::ahora());
        const int dias[] = {e.EmpresaFacRecDiaPago1, e.EmpresaFacRecDiaPago2, e.EmpresaFacRecDiaPago3};
        // Days that are not set in the company are skipped, each in its own position: settings 10,
        // 0 and 25 fill DIAPAGO1 with 10 and DIAPAGO3 with 25, and DIAPAGO2 is not touched.
        for (int i = 0; i < 3; ++i)
            if (dias[i] > 0) r.setValue(QStringLiteral("DIAPAGO%1").arg(i + 1), dias[i]);
    });
    // The legal name is proposed from the name only while it is empty. Once filled, by this rule
    // or by hand, later changes of the name leave it alone.
    c.onChange(QStringLiteral("NOMBRE"), [](db::RecordSet& r) {
        if (EsVacio(r.value(QStringLiteral("RAZONSOCIAL")))) r.setValue(QStringLiteral("RAZONSOCIAL"), r.value(QStringLiteral("NOMBRE")));
    });
    c.onChange(QStringLiteral("PAISCODIGO"), [this](db::RecordSet&) { aplicaPais(); });
    for (const auto& [aviso, bloqueo] : kBloqueos) EnlazaBloqueo(c, aviso, bloqueo);
    c.onChange(QStringLiteral("FECHARECEPCIONCERTIFICADO"), [](db::RecordSet& r) {
        ProponeCaducidad(r, QStringLiteral("FECHARECEPCIONCERTIFICADO"), QStringLiteral("CADUCIDADCERTIFICADO"), 12,
                         QStringLiteral("¿Desea establecer la nueva fecha de caducidad del certificado a %1?"));
    });
    c.onChange(QStringLiteral("FECHARECEPCIONCERTIFICADOSS"), [](db::RecordSet& r) {
        ProponeCaducidad(r, QStringLiteral("FECHARECEPCIONCERTIFICADOSS"), QStringLiteral("CADUCIDADCERTIFICADOSS"), 6,
                         QStringLiteral("¿Desea establecer la nueva fecha de caducidad del certificado S.S. a %1?"));
    });
    const QList<std::tuple<QString, int, QString>> agenda = {
        {QStringLiteral("CADUCIDADCERTIFICADO"), 6, QStringLiteral("Caduca certificado de %1")},
        {QStringLiteral("CADUCIDADCERTIFICADOSS"), 14, QStringLiteral("Caduca certificado S.S. de %1")},
        {QStringLiteral("CADUCIDADTARJETATRANSPORTE"), 15, QStringLiteral("Caduca tarjeta de transporte de %1")}};
    // Field, type and subject are captured by value because the list they come from ends with this
    // method, while the rule lives as long as the record set.
    for (const auto& [campo, tipo, asunto] : agenda)
        c.onChange(campo, [this, campo, tipo, asunto](db::RecordSet& r) {
            // Dates go to the agenda only when the company asks for it and an agenda is at hand.
            if (!sesion_->Empresa().EmpresaClientesFechasAgenda || !agenda_) return;
            const QVariant v = r.value(campo);
            // Clearing the date is passed on too, as a null QDate, so the agenda learns that the
            // expiry is gone. The subject takes the name as it is at this moment; a later change
            // of the name alone doesn't run this rule.
            agenda_->ActualizaAgenda(QStringLiteral("TRANSPORTISTA"), tipo, EsVacio(v) ? QDate() : v.toDate(),
                                     r.value(QStringLiteral("CODIGO")).toInt(), 0, asunto.arg(r.asString(QStringLiteral("NOMBRE"))),
                                     QString());
        });
    ValidaDiasPago(c);
    sigueCodigo(c);
    avisaNif(c, QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA AND NIF = :NIF ORDER BY CODIGO"), {},
             QStringLiteral("transportista"), true, true);
    // The level is handed over as a function and not as a number: the constructor reads it from
    // accounting after this rule is installed, so a value captured here would be taken too early.
    ExpandeSubcuentaAlTeclear(c, QStringLiteral("SUBCUENTA"), [this] { return contaNivelDesglose_; });
    for (const QString& f : kTextosLargos)
        c.onSetText(f, [](db::RecordSet&, const QString& t) { return t.trimmed().isEmpty() ? QVariant() : QVariant(t); });
    // Refuses the post by throwing db::Refused with the text for the user. The fiscal fields are
    // checked first, under their own setting; the expiry dates come after it, under another. With
    // sinComprobar set none of this is checked.
    c.onBeforePost([this](db::RecordSet& r) {
        if (ficha_.sinComprobar) return;
        const TAjustesEmpresa& e = sesion_->Empresa();
        if (e.EmpresaClientesDatosObligaFiscales) CompruebaObligatorios(r, DatosFiscalesObligatorios(QStringLiteral("FORMAPAGO")));
        if (!e.EmpresaClientesCertificadoObligaAviso) return;
        // Only the value 1 counts as active, so a null or 0 flag asks for no date.
        auto activo = [&r](const char* f) { return r.value(QString::fromLatin1(f)).toInt() == 1; };
        auto falta = [&r](const char* f) { return r.isNull(QString::fromLatin1(f)); };
        if (activo("AVISOSEGURO") && falta("VENCIMIENTOSEGURO"))
            throw db::Refused(QStringLiteral("Debe indicar la fecha de caducidad del seguro para poder ser informado."));
        // One notice covers both certificates, so both dates are needed: with CADUCIDADCERTIFICADO
        // filled and CADUCIDADCERTIFICADOSS empty the post is still refused. The insurance and the
        // transport card depend on one date each.
        if (activo("AVISOCERTIFICADO") && (falta("CADUCIDADCERTIFICADO") || falta("CADUCIDADCERTIFICADOSS")))
            throw db::Refused(QStringLiteral("Debe indicar la fecha de caducidad de los certificados para poder ser informado."));
        if (activo("AVISOTARJETATRANSPORTE") && falta("CADUCIDADTARJETATRANSPORTE"))
            throw db::Refused(QStringLiteral("Debe indicar la fecha de caducidad de la tarjeta de transporte para poder ser informado."));
    });
}

// Sets the tax class and the certificate notices that follow from the country. The code is trimmed
// and put in capitals before comparing, so " es" counts as ES. A blank country changes nothing.
// For FR the class comes from ClaseIvaPais and both certificate flags go to 0; for ES the class is
// GEN and the flags return to the company settings, replacing whatever had been chosen by hand.
// The VAT rate is the company's in both cases.
void TDMTransportistas::aplicaPais()
{
    db::RecordSet& r = transportista_;
    const QString pais = r.asString(QStringLiteral("PAISCODIGO")).trimmed().toUpper();
    if (pais.isEmpty()) return;
    const TAjustesEmpresa& e = sesion_->Empresa();
    r.setValue(QStringLiteral("TIPOIVA"), e.TipoIVA.toDouble());
    if (pais != QLatin1String("ES")) {
        r.setValue(QStringLiteral("CLASEIVA"), ClaseIvaPais(pais));
        r.setValue(QStringLiteral("AVISOCERTIFICADO"), 0);
        r.setValue(QStringLiteral("AVISOCERTIFICADOBLOQUEAR"), 0);
    } else {
        r.setValue(QStringLiteral("CLASEIVA"), QStringLiteral("GEN"));
        r.setValue(QStringLiteral("AVISOCERTIFICADOBLOQUEAR"), e.EmpresaTranspAvisoCertificadoBloquear ? 1 : 0);
        r.setValue(QStringLiteral("AVISOCERTIFICADO"), e.EmpresaTranspAvisoCertificado ? 1 : 0);
    }
}

// Answers for the carrier now loaded, going from the notice's field to its blocking field through
// kBloqueos. An unknown notice, a closed record or a null flag gives false.
bool TDMTransportistas::AvisoBloqueado(const QString& aviso) const
{
    for (const auto& [a, b] : kBloqueos)
        if (a == aviso) return transportista_.isOpen() && transportista_.value(b).toInt() == 1;
    return false;
}

// Installs the rules of contacts, addresses and bank accounts: they take the carrier's key when
// created and their own code when posted. Contacts and accounts also get rules that may have to
// change the carrier, which is why those receive editaTitular.
void TDMTransportistas::instalaReglasHijos()
{
    // Puts the carrier into edit only from Browse. When it is already being edited or inserted the
    // call does nothing, so the rules can use it without looking at the state first.
    auto editaTitular = [this] {
        if (transportista_.state() == db::RecordSet::State::Browse) transportista_.edit();
    };
    const QList<QPair<db::RecordSet*, const char*>> hijos = {{&contactos_, "GEN_TRANSPORTISTASCONTACTOS_ID"},
                                                             {&direcciones_, "GEN_TRANSPORTISTASDIRECCIONE_ID"},
                                                             {&bancos_, "GEN_TRANSPORTISTASBANCOS_ID"}};
    for (const auto& [r, gen] : hijos) {
        // The key is copied from the carrier as it stands at that moment. A later renumbering of
        // the carrier is dealt with in guarda, which names TRANSPORTISTA as the column to follow.
        r->onNewRecord([this](db::RecordSet& h) {
            h.setValue(QStringLiteral("EMPRESA"), transportista_.value(QStringLiteral("EMPRESA")));
            h.setValue(QStringLiteral("TRANSPORTISTA"), transportista_.value(QStringLiteral("CODIGO")));
        });
        // The code comes from the table's generator when the row is posted.
        const char* g = gen;
        // Only a row without a code takes a number, so posting an existing or already numbered row
        // again keeps its code and spends no value of the generator.
        r->onBeforePost([this, g](db::RecordSet& h) {
            if (h.isNull(QStringLiteral("CODIGO"))) h.setValue(QStringLiteral("CODIGO"), generador(g));
        });
        r->onSetText(QStringLiteral("OBSERVACIONES"), [](db::RecordSet&, const QString& t) {
            return t.trimmed().isEmpty() ? QVariant() : QVariant(t);
        });
    }
    ReglasContactos(contactos_, QStringLiteral("NOMCOMPLETO"));
    LiberaContacto(contactos_, transportista_, QStringLiteral("CODIGO"), editaTitular);
    ReglasBancosTitular(bancos_, transportista_, QStringLiteral("CODIGO"), editaTitular);
    // Built on bancos_ and kept in a member, so the synchronisation lasts as long as the module.
    iban_ = std::make_unique<SincronizaIban>(bancos_);
}

void TDMTransportistas::AbreLista(bool todos)
{
    lista_.close();
    lista_.setParam(QStringLiteral("EMPRESA"), Empresa());
    lista_.setParam(QStringLiteral("ESTAACTIVO"), todos ? QVariant(1) : QVariant());
    lista_.open(*transaction_);
    lista_.fetchAll();
}

// Opens the five dependent sets with the key of the carrier record, which therefore has to be
// loaded first. Editable children and the two read-only lists share the same :EMPRESA and :CODIGO
// parameters.
void TDMTransportistas::abreHijos()
{
    AbreHijos(*transaction_, {&contactos_, &direcciones_, &bancos_, &vehiculos_, &conductores_}, ClaveTitular(transportista_));
}

// Closes and reopens the list with the parameters it already has, so it still belongs to the
// carrier it was opened for. A list never opened stays closed and no signal is sent; the signal
// comes only after the new rows are in.
void TDMTransportistas::RefrescarVehiculos()
{
    if (!vehiculos_.isOpen()) return;
    vehiculos_.close();
    vehiculos_.open(*transaction_);
    vehiculos_.fetchAll();
    emit VehiculosRefrescados();
}

// Starts passing on the notices that carriers have changed elsewhere, as the signal
// CambioTransportistas. Further calls do nothing. With a main data module its signal is simply
// forwarded; without one the module listens to the database itself.
void TDMTransportistas::EscuchaCambios()
{
    if (escuchando_) return;
    // Set before the attempt, so a subscription that fails is logged once and not tried again by
    // later calls.
    escuchando_ = true;
    if (TDMPrincipal* dm = DMPrincipal()) {
        // The main data module already listens (when the settings ask for it) and coalesces.
        connect(dm, &TDMPrincipal::CambioTransportistas, this, &TDMTransportistas::CambioTransportistas);
        return;
    }
    esperaEventos_ = new QTimer(this);
    // Starting a running timer begins its wait again, so a burst of events ends in one signal:
    // events at 0, 100 and 200 ms give a single notice at about 350 ms.
    esperaEventos_->setSingleShot(true);
    esperaEventos_->setInterval(150);
    connect(esperaEventos_, &QTimer::timeout, this, &TDMTransportistas::CambioTransportistas);
    try {
        eventos_ = std::make_unique<db::Events>(sesion_->Conexion(), QStringList{QStringLiteral("CambioTransportista")});
    } catch (const std::exception& e) {
        // Without events the list still refreshes after this module's own saves.
        const auto* d = dynamic_cast<const db::Error*>(&e);
        RegistraMensaje(NivelRegistro::Aviso, d ? TextoErrorBaseDatos(*d) : TextoExcepcion(e));
        return;
    }
    // Connected only after the subscription has succeeded. The event starts the timer and doesn't
    // emit the signal directly.
    connect(eventos_.get(), &db::Events::eventFired, this, [this](const QString&, int) { esperaEventos_->start(); });
}

void TDMTransportistas::Nuevo() { nuevoRegistro(); }

bool TDMTransportistas::Consulta(int codigo) { return abreRegistro(codigo, false); }

bool TDMTransportistas::Modifica(int codigo) { return abreRegistro(codigo, true); }

// Covers the sets that guarda writes. Vehicles and drivers are left out, as they are not edited
// here.
bool TDMTransportistas::HayCambios() const
{
    return HayCambiosEn({&transportista_, &contactos_, &direcciones_, &bancos_});
}

// Hands the carrier and its three child sets to one call on transaction_, together with the
// antesDeConfirmar hook, so they are written as a unit. What follows assumes success: the record
// is marked as saved, the main module rereads carriers and own vehicles, and Guardado goes out
// last, when listeners can already find the refreshed data.
void TDMTransportistas::guarda()
{
    // Child rows follow the carrier's key (it may have been renumbered).
    const QString titular = QStringLiteral("TRANSPORTISTA");
    GuardaTitular(*transaction_, transportista_, {{&contactos_, titular}, {&direcciones_, titular}, {&bancos_, titular}},
                  antesDeConfirmar);
    ficha_.guardada(transportista_);
    if (TDMPrincipal* dm = DMPrincipal()) {
        dm->RefrescaTransportistas(false);
        dm->RefrescaVehiculosPropios();
    }
    emit Guardado(ficha_.codigoInicial);
}

// Gives the shared saving routine the texts and required columns of a carrier. The numbering
// function goes along too; it uses the transaction and company it is called with, so a replacement
// code follows the same rule as a new record.
bool TDMTransportistas::Guardar()
{
    AvisosGuardado avisos;
    avisos.quien = QStringLiteral("transportista");
    avisos.columnasObligatorias = {QStringLiteral("RAZONSOCIAL"), QStringLiteral("NOMBRE")};
    avisos.textoObligatorios = QStringLiteral("Debe especificar el nombre y la razón social del transportista.");
    avisos.textoCodigoUsado = QStringLiteral("El código de transportista asignado ha sido utilizado.");
    return guardaTercero(QStringLiteral("TRANSPORTISTAS"), avisos,
                         [this](db::Transaction& t, int empresa) { return siguienteCodigo(t, empresa); }, nullptr);
}

// Drops the pending changes and, for a carrier that was never saved, also removes the vehicles
// stored under its provisional code.
void TDMTransportistas::Cancelar()
{
    // A carrier never saved: being inserted, or posted to the cache on leaving the first page.
    const bool nuevo = transportista_.isOpen() && !transportista_.isEmpty() && !ficha_.guardado;
    // The key is noted before the changes are dropped, because an inserted row disappears with
    // them and its values could no longer be read.
    const QVariant empresa = nuevo ? transportista_.value(QStringLiteral("EMPRESA")) : QVariant();
    const QVariant codigo = nuevo ? transportista_.value(QStringLiteral("CODIGO")) : QVariant();
    DescartaCambios(*transaction_, {&contactos_, &direcciones_, &bancos_, &transportista_});
    if (nuevo && !codigo.isNull()) {
        // Vehicles created for a carrier that was never saved; kept when another carrier took the code.
        db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
        // The vehicles are already in the database under a code whose carrier is not, so
        // discarding the cache can't remove them. If the discarded carrier had code 58 and no
        // carrier 58 is stored, its vehicles go; if another session has saved a 58 meanwhile, NOT
        // EXISTS fails and no vehicle is touched. A separate transaction keeps this apart from the
        // module's own.
        db::Query q(t, QStringLiteral("DELETE FROM VEHICULOS WHERE EMPRESA = :EMPRESA AND CODTRANSPORTISTA = :CODIGO AND NOT EXISTS "
                                      "(SELECT 1 FROM TRANSPORTISTAS T WHERE T.EMPRESA = :EMPRESA AND T.CODIGO = :CODIGO)"));
        q.bindVariant(QStringLiteral("EMPRESA"), empresa);
        q.bindVariant(QStringLiteral("CODIGO"), codigo);
        q.execute();
        t.commit();
    }
}

// Returns the text to show when the carrier is in use, or an empty string when nothing stands in
// the way. The uses are tried in order and the first one found decides, so a carrier with both
// trips and vehicles is reported for its trips. Only a reason is returned; nothing is deleted.
QString TDMTransportistas::MotivoNoEliminar(int codigo)
{
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    const QVariantMap p{{QStringLiteral("EMPRESA"), Empresa()}, {QStringLiteral("CODIGO"), codigo}};
    // Every statement takes the same two parameters, so another use can be added as one more pair.
    // Contacts, addresses, accounts and rates are absent because Elimina removes them with the
    // carrier.
    const QList<QPair<QString, QString>> usos = {
        {QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = :EMPRESA AND CODTRANSPORTISTA = :CODIGO"),
         QStringLiteral("No se puede eliminar porque este transportista esta asignado a algun viaje")},
        {QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = :EMPRESA AND TRANSPORTISTA = :CODIGO"),
         QStringLiteral("No se puede eliminar porque este transportista esta asignado a alguna línea de viaje")},
        {QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = :EMPRESA AND TIPOPROVEEDOR = 'Transportista' "
                        "AND ACREPROVCODIGO = :CODIGO"),
         QStringLiteral("No se puede eliminar porque este transportista tiene facturas recibidas")},
        {QStringLiteral("SELECT COUNT(*) FROM VEHICULOS WHERE EMPRESA = :EMPRESA AND CODTRANSPORTISTA = :CODIGO"),
         QStringLiteral("No se puede eliminar porque este transportista tiene vehículos")},
        {QStringLiteral("SELECT COUNT(*) FROM CONDUCTORES WHERE EMPRESA = :EMPRESA AND CODTRANSPORTISTA = :CODIGO"),
         QStringLiteral("No se puede eliminar porque este transportista tiene conductores")}};
    for (const auto& [sql, motivo] : usos)
        if (EnteroConsulta(t, sql, p) > 0) return motivo;
    return QString();
}

// Names the tables to empty with the column that holds the carrier's code in each. The dependent
// tables come first and the carrier itself last, under its own CODIGO, so no child row is left
// pointing at a missing carrier. After a failure nothing is refreshed or announced.
bool TDMTransportistas::Elimina(int codigo)
{
    const QString titular = QStringLiteral("TRANSPORTISTA");
    if (!eliminaConHijos({{QStringLiteral("TRANSPORTISTASCONTACTOS"), titular},
                          {QStringLiteral("TRANSPORTISTASDIRECCIONES"), titular},
                          {QStringLiteral("TRANSPORTISTASBANCOS"), titular},
                          {QStringLiteral("TARIFASTRANSPORTISTA"), titular},
                          {QStringLiteral("TRANSPORTISTAS"), QStringLiteral("CODIGO")}},
                         codigo))
        return false;
    if (TDMPrincipal* dm = DMPrincipal()) dm->RefrescaTransportistas(false);
    // 0 because the carrier no longer exists and there is no code to point to.
    emit Guardado(0);
    return true;
}

// Copies a carrier within the company or into another one, with its contacts, addresses and
// accounts and, if asked, rates, vehicles and drivers. copiaRegistro copies the main row and runs
// the function below with its transaction and the new code, so the rest is written on that same
// transaction. Returns the new code, or 0 when no copy was made.
int TDMTransportistas::DuplicaTransportista(int codigo, int empresaDestino, bool conductores, bool vehiculos, bool tarifas)
{
    const int origen = Empresa();
    // Values replaced in the copied row. The three contact links are emptied because they hold
    // codes of the source's contacts; they are filled again below, once the new contacts exist. A
    // null QVariant means an empty column.
    QVariantMap cambios{{QStringLiteral("IDBOLSACARGAS"), QVariant()},
                        {QStringLiteral("CONTACTOPRINCIPAL"), QVariant()},
                        {QStringLiteral("CONTACTOFACTURACION"), QVariant()},
                        {QStringLiteral("CONTACTOPAGOS"), QVariant()}};
    if (empresaDestino != origen) cambios.insert(QStringLiteral("FORMAPAGO"), QVariant()); // a code of the source company
    const int nuevo = copiaRegistro(QStringLiteral("Ha ocurrido un error copiando el transportista:\r\n"), QStringLiteral("TRANSPORTISTAS"),
                                    QStringLiteral("transportista"), codigo, empresaDestino, cambios, [&](db::Transaction& t, int nuevoCodigo) {
        // Contacts get new generator codes; the carrier's links follow them.
        QHash<int, int> contactos;
        const QVariantMap claveNueva{{QStringLiteral("EMPRESA"), empresaDestino}, {QStringLiteral("TRANSPORTISTA"), nuevoCodigo}};
        CopiaFilas(t, QStringLiteral("TRANSPORTISTASCONTACTOS"), QStringLiteral("TRANSPORTISTA"), origen, codigo, claveNueva,
                   [&](QVariantMap& f) {
                       // The number is taken on the copy's transaction `t` and not through
                       // generador, which would open a transaction of its own for each contact.
                       const int n = EnteroConsulta(t, QStringLiteral("SELECT GEN_ID(GEN_TRANSPORTISTASCONTACTOS_ID, 1) FROM RDB$DATABASE"), {});
                       // The old code has to be read before the next line overwrites it in the
                       // same map.
                       contactos.insert(f.value(QStringLiteral("CODIGO")).toInt(), n);
                       f.insert(QStringLiteral("CODIGO"), n);
                   });
        // Addresses and accounts need no table of old and new codes, since none of the copied
        // links refers to them.
        CopiaFilas(t, QStringLiteral("TRANSPORTISTASDIRECCIONES"), QStringLiteral("TRANSPORTISTA"), origen, codigo, claveNueva);
        CopiaFilas(t, QStringLiteral("TRANSPORTISTASBANCOS"), QStringLiteral("TRANSPORTISTA"), origen, codigo, claveNueva);
        {
            // The links are read from the source row, because in the copy they were emptied.
            db::Query q(t, QStringLiteral("SELECT CONTACTOPRINCIPAL, CONTACTOFACTURACION, CONTACTOPAGOS FROM TRANSPORTISTAS "
                                          "WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
            q.bind(QStringLiteral("EMPRESA"), origen);
            q.bind(QStringLiteral("CODIGO"), codigo);
            q.execute();
            q.next();
            db::Query u(t, QStringLiteral("UPDATE TRANSPORTISTAS SET CONTACTOPRINCIPAL = :P, CONTACTOFACTURACION = :F, CONTACTOPAGOS = :G "
                                          "WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
            const char* marcas[] = {"P", "F", "G"};
            for (int i = 0; i < 3; ++i) {
                // If contact 12 was copied as 340, a link to 12 becomes 340. A null link stays
                // null, and a link to a contact that was not among the copied rows gives 0 here,
                // which the next line turns into null, so the new carrier never points at a
                // contact of the source.
                const QVariant v = q.field(i).isNull() ? QVariant() : QVariant(contactos.value(q.field(i).asInt(), 0));
                u.bindVariant(QString::fromLatin1(marcas[i]), v.isValid() && v.toInt() != 0 ? v : QVariant());
            }
            u.bind(QStringLiteral("EMPRESA"), empresaDestino);
            u.bind(QStringLiteral("CODIGO"), nuevoCodigo);
            u.execute();
        }
        if (tarifas)
            CopiaTarifasTitular(*sesion_, t, TipoTitular::Transportista, QStringLiteral("TARIFASTRANSPORTISTA"), QStringLiteral("TRANSPORTISTA"),
                                origen, codigo, empresaDestino, nuevoCodigo);
        // Vehicles, then drivers, under the next codes of the target company; a driver's
        // vehicle and trailer follow the copies (empty when not copied into another company).
        // The codes of the carrier's rows of `tabla` in `orden`, and the highest code of the target company.
        auto delTransportista = [&](const QString& tabla, const QString& orden, int& siguiente) {
            siguiente = EnteroConsulta(t, QStringLiteral("SELECT MAX(CODIGO) FROM %1 WHERE EMPRESA = :E").arg(tabla),
                                       {{QStringLiteral("E"), empresaDestino}});
            return EnterosConsulta(t, QStringLiteral("SELECT CODIGO FROM %1 WHERE EMPRESA = :EMPRESA AND CODTRANSPORTISTA = :T ORDER BY %2").arg(tabla, orden),
                                   {{QStringLiteral("EMPRESA"), origen}, {QStringLiteral("T"), codigo}});
        };
        // Old vehicle code to new one. It stays empty when vehicles are not copied, and the
        // drivers below allow for that.
        QHash<int, int> vehiculosCopiados;
        if (vehiculos) {
            int siguiente = 0;
            const QList<int> codigos = delTransportista(QStringLiteral("VEHICULOS"), QStringLiteral("MATRICULA, CODIGO"), siguiente);
            // The vehicle's own copy: its emissions type, ATP and tachograph dates stay behind.
            TDMVehiculos copiaVehiculos(*sesion_);
            // Receives `&t`, so the vehicles are written on the same transaction as the carrier's
            // copy.
            for (int v : codigos) vehiculosCopiados.insert(v, copiaVehiculos.CopiarVehiculo(v, empresaDestino, nuevoCodigo, ++siguiente, &t));
        }
        // Has to come after the vehicles: the new codes of tractors and trailers are known only
        // then.
        if (conductores) {
            int siguiente = 0;
            const QList<int> codigos = delTransportista(QStringLiteral("CONDUCTORES"), QStringLiteral("NOMBRE, CODIGO"), siguiente);
            const bool mismaEmpresa = empresaDestino == origen;
            // Gives the vehicle a copied driver should have. If vehicle 14 was copied as 121, a
            // driver of 14 gets 121. Vehicle 80, which was not copied, is kept within the same
            // company and becomes empty in another, where code 80 would mean a different vehicle
            // or none.
            auto sigue = [&](const QVariant& v) -> QVariant {
                if (v.isNull() || !v.isValid()) return QVariant();
                if (vehiculosCopiados.contains(v.toInt())) return vehiculosCopiados.value(v.toInt());
                return mismaEmpresa ? v : QVariant();
            };
            // The driver's own copy: contract type and check-ups stay behind; then its
            // tractor and trailer follow the copies made above.
            TDMConductores copiaConductores(*sesion_);
            // Both statements are created once, outside the loop, and run again for each driver
            // with new values.
            db::Query vehiculosConductor(t, QStringLiteral("SELECT VEHICULO, REMOLQUE FROM CONDUCTORES WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
            db::Query sigueVehiculos(t, QStringLiteral("UPDATE CONDUCTORES SET VEHICULO = :V, REMOLQUE = :R "
                                                       "WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
            for (int c : codigos) {
                const int copia = copiaConductores.CopiarConductor(c, empresaDestino, nuevoCodigo, ++siguiente, &t);
                // The source driver is read, not the copy, so the result doesn't depend on what
                // CopiarConductor did with those two columns.
                vehiculosConductor.bind(QStringLiteral("EMPRESA"), origen).bind(QStringLiteral("CODIGO"), c).execute();
                vehiculosConductor.next();
                const QVariant vehiculo = vehiculosConductor.field(0).asVariant(), remolque = vehiculosConductor.field(1).asVariant();
                // The values are already held in variables, so the cursor can be closed and the
                // statement is ready for the next driver.
                vehiculosConductor.close();
                sigueVehiculos.bindVariant(QStringLiteral("V"), sigue(vehiculo)).bindVariant(QStringLiteral("R"), sigue(remolque))
                    .bind(QStringLiteral("EMPRESA"), empresaDestino).bind(QStringLiteral("CODIGO"), copia);
                sigueVehiculos.execute();
            }
        }
    });
    // Nothing was copied, so nobody is told about a change.
    if (nuevo == 0) return 0;
    if (TDMPrincipal* dm = DMPrincipal()) dm->RefrescaTransportistas(false);
    // The carrier list shows the session's own company, so a copy made in another one is returned
    // to the caller but not announced here.
    if (empresaDestino == origen) emit Guardado(nuevo);
    return nuevo;
}

// Returns the mail address of the contact linked to the carrier for this kind of relation. The
// inner join gives no row when the link is empty or its contact is gone, and the answer is then an
// empty string; the carrier's own EMAIL column is not used in its place.
QString TDMTransportistas::GetCorreo(int empresa, int transportista, const QString& tipoRelacion)
{
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    const QString enlace = tipoRelacion.left(15) == QLatin1String("facturacion") ? QStringLiteral("CONTACTOFACTURACION")
                                                                                 : QStringLiteral("CONTACTOPRINCIPAL");
    db::Query q(t, QStringLiteral("SELECT C.EMAIL FROM TRANSPORTISTAS T JOIN TRANSPORTISTASCONTACTOS C ON C.EMPRESA = T.EMPRESA "
                                  "AND C.TRANSPORTISTA = T.CODIGO AND C.CODIGO = T.%1 WHERE T.EMPRESA = :EMPRESA AND T.CODIGO = :CODIGO")
                       .arg(enlace));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.bind(QStringLiteral("CODIGO"), transportista);
    q.execute();
    return q.next() ? q.field(0).asString() : QString();
}

// Searches the company's carriers by one field and returns what AbreBusqueda answers. Blank text
// adds no condition and lists them all. The previous search is closed first, so a refused text
// leaves no old results behind.
bool TDMTransportistas::Busca(BusquedaTransportista tipo, const QString& texto)
{
    busqueda_.close();
    const QString valor = texto.trimmed();
    QString condicion;
    QVariant parametro = valor;
    if (!valor.isEmpty()) {
        if (tipo == BusquedaTransportista::Codigo) {
            // Text that can't be turned into a code ends the search before any statement is run.
            // Otherwise `parametro` receives the value to compare.
            if (!CodigoBusqueda(valor, parametro)) return false;
            condicion = QStringLiteral(" AND CODIGO = :VALOR");
        } else {
            // The column name is put into the statement, but it comes from this fixed table; the
            // typed text travels only as a parameter.
            static const QHash<BusquedaTransportista, QString> columnas = {
                {BusquedaTransportista::Nif, QStringLiteral("NIF")}, {BusquedaTransportista::Nombre, QStringLiteral("NOMBRE")},
                {BusquedaTransportista::RazonSocial, QStringLiteral("RAZONSOCIAL")},
                {BusquedaTransportista::Localidad, QStringLiteral("LOCALIDAD")},
                {BusquedaTransportista::Telefono, QStringLiteral("TELEFONO")}};
            condicion = ContieneBusqueda(columnas.value(tipo));
        }
    }
    busqueda_.setSelectSql(QStringLiteral("SELECT CODIGO, NIF, NOMBRE, TELEFONO, EMAIL FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA")
                           + condicion + QStringLiteral(" ORDER BY NIF"));
    busqueda_.setParam(QStringLiteral("EMPRESA"), Empresa());
    // Without a condition the statement has no :VALOR to fill.
    if (!condicion.isEmpty()) busqueda_.setParam(QStringLiteral("VALOR"), parametro);
    return AbreBusqueda(busqueda_, *transaction_);
}

// Looks for mail addresses in two places, the carrier's own and those of its contacts, and returns
// them as one list. A `transportista` of 0 or less searches the whole company, and an empty
// `email` or `nombre` sets no condition. Rows without an address are left out of both halves.
bool TDMTransportistas::BuscaContactos(int transportista, const QString& email, const QString& nombre)
{
    busquedaContactos_.close();
    // This half comes first in the union and so names the columns of the result; the other only
    // has to match it in number, order and type. The fixed 0 in IDCONTACTO marks the carrier's own
    // address.
    QString propios = QStringLiteral(
        "SELECT T.NOMBRE AS NOMBRETRANSPORTISTA, CAST('EMAIL PRINCIPAL' AS VARCHAR(250)) AS CONTACTO, T.EMAIL, "
        "CAST(0 AS INTEGER) AS IDCONTACTO, T.CODIGO AS IDTRANSPORTISTA FROM TRANSPORTISTAS T "
        "WHERE T.EMPRESA = :EMPRESA AND COALESCE(T.EMAIL, '') <> ''");
    QString contactos = QStringLiteral(
        "SELECT T.NOMBRE, C.NOMBRE, C.EMAIL, C.CODIGO, T.CODIGO FROM TRANSPORTISTASCONTACTOS C JOIN TRANSPORTISTAS T "
        "ON T.EMPRESA = C.EMPRESA AND T.CODIGO = C.TRANSPORTISTA WHERE C.EMPRESA = :EMPRESA AND COALESCE(C.EMAIL, '') <> ''");
    busquedaContactos_.setParam(QStringLiteral("EMPRESA"), Empresa());
    // Both halves name their carrier alias T, so the same condition fits each of them and the
    // parameter is set once for the two.
    if (transportista > 0) {
        propios += QStringLiteral(" AND T.CODIGO = :TRANSPORTISTA");
        contactos += QStringLiteral(" AND T.CODIGO = :TRANSPORTISTA");
        busquedaContactos_.setParam(QStringLiteral("TRANSPORTISTA"), transportista);
    }
    if (!email.isEmpty()) {
        // As typed: POSITION knows no wildcards and keeps the case.
        propios += QStringLiteral(" AND POSITION(CAST(:EMAIL AS VARCHAR(250)) IN T.EMAIL) > 0");
        contactos += QStringLiteral(" AND POSITION(CAST(:EMAIL AS VARCHAR(250)) IN C.EMAIL) > 0");
        busquedaContactos_.setParam(QStringLiteral("EMAIL"), email);
    }
    if (!nombre.isEmpty()) {
        // The first name is compared without regard to case, since CONTAINING ignores it; the
        // surnames go through POSITION, which looks for the text exactly as typed.
        contactos += QStringLiteral(" AND (UPPER(C.NOMBRE) CONTAINING UPPER(CAST(:NOMBRE AS VARCHAR(250))) "
                                    "OR POSITION(CAST(:NOMBRE AS VARCHAR(250)) IN C.APELLIDO1) > 0 "
                                    "OR POSITION(CAST(:NOMBRE AS VARCHAR(250)) IN C.APELLIDO2) > 0)");
        busquedaContactos_.setParam(QStringLiteral("NOMBRE"), nombre);
    }
    // A union can be ordered by column position: 1 is the carrier's name and 4 the contact code.
    // The carrier's own address, with its 0, therefore comes ahead of its contacts, whose codes
    // are positive. UNION ALL keeps an address that appears in both halves twice, once per origin.
    busquedaContactos_.setSelectSql(propios + QStringLiteral(" UNION ALL ") + contactos + QStringLiteral(" ORDER BY 1, 4"));
    return AbreBusqueda(busquedaContactos_, *transaction_);
}

} // namespace masterdata
