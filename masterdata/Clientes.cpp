/*
 * Loads, edits, copies, deletes and searches customers, and prepares their printed listing. The
 * customer row and its contacts, banks, addresses and loading companies are edited as cached
 * updates on one transaction and written together by guarda. Rules installed by the constructor
 * fill in defaults, keep related fields in step and refuse bad values by throwing, while the base
 * class runs the shared opening, saving, deleting and copying. The browsing list is apart from
 * that: it has its own transaction and survives a commit or rollback of the edit. Customers are
 * kept under the company given by Empresa(), which need not be the session's.
 */
#include "masterdata/Clientes.h"

#include <QLocale>

#include "accounting/UtilidadesContabilidad.h"
#include "base/Excepciones.h"
#include "base/UtilidadesDigitosControl.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/RowConflict.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/Agenda.h"
#include "masterdata/TarifaCopia.h"
#include "masterdata/ReglasTerceros.h"
#include "masterdata/Tarifas.h"
#include "base/Reloj.h"

namespace masterdata {

namespace {

// One string split at single spaces, both for the edit record and for the list. Each piece but the
// last must end in exactly one space: without it two names would run together, and a double one
// would yield an empty column name.
const QString kColumnas = QStringLiteral(
    "EMPRESA CODIGO NIF NOMBRE RAZONSOCIAL REFERENCIA PCSCODE TIPOVIA DIRECCION NUMERO PUERTA ESCALERA LOCALIDAD "
    "PROVINCIA CODPOSTAL PAIS PAISCODIGO TELEFONO TELEFONO2 FAX MOVIL EMAIL CLIENTEGRUPO CODFORMAPAGO CUENTABANCO "
    "BANCOPREFERIDO DIAPAGO1 DIAPAGO2 DIAPAGO3 VTOSENVIODOC DESCUENTO TIPOIVA TIPORE DESCUENTORAPPEL TIPOINCREMENTO "
    "TIPOIMPUESTO CLASEIVA SERIEFACTURA SUBCUENTA TIPOTARIFA FACTORPESOVOLUMEN SEGUROPORCENTAJE SEGUROMINIMO "
    "CONTACTOPRINCIPAL CONTACTOFACTURACION CONTACTOPAGOS DIRECCIONENVIOFACTURA RIESGOCONCEDIDO RIESGOASEGURADO "
    "FECHACADUCIDADRIESGO FECHACONTRATO TIPOVENTA FACTURACIONASEGURABLE VIGILARRIESGO NUMEROCERTIFICADO "
    "FECHAENVIOCERTIFICADO FECHACADUCIDADCERTIFICADO NUMEROCERTIFICADOSS FECHAENVIOCERTIFICADOSS "
    "FECHACADUCIDADCERTIFICADOSS AVISOTRANSTEXTO AVISOTRANSNIVEL AVISOTRANSBLOQUEAR AVISOFACTEXTO AVISOFACNIVEL "
    "AVISOFACBLOQUEAR AVISORIESGO AVISORIESGOBLOQUEAR AVISOCERTIFICADO AVISOCERTIFICADOBLOQUEAR USUARIO "
    "USUARIOCOMPARTIDO OBSERVACIONES OBSERVACIONESADMIN FECHAINS FECHAMODIFICA");
// The list reads these cut to 2048 characters, while the edit record asks for the plain columns. A
// list row must therefore not be used as the source of the full text.
const QStringList kTextosLargos = {QStringLiteral("AVISOTRANSTEXTO"), QStringLiteral("AVISOFACTEXTO"),
                                   QStringLiteral("OBSERVACIONES"), QStringLiteral("OBSERVACIONESADMIN")};

} // namespace

TDMClientes::TDMClientes(TContextoSesion& sesion, QObject* parent)
    : ModuloTercero(sesion, parent)
{
    // The agenda is given this module's transaction, so its entries share the fate of the
    // customer's changes. agenda_ only points to the object; agendaPropia_ owns it.
    agendaPropia_ = std::make_unique<AgendaEnTransaccion>(sesion, *transaction_);
    agenda_ = agendaPropia_.get();
    const QString todas = kColumnas.split(QLatin1Char(' ')).join(QStringLiteral(", "));
    PreparaRegistro(cliente_, QStringLiteral("CLIENTES"), todas);
    // The child queries name their parameters :EMPRESA and :CODIGO whatever the column is called
    // (CODIGO, CODCLIENTE, CLIENTE, IDCLIENTE), which lets ActivaDatasets open the four with one
    // key.
    contactos_.setSelectSql(QStringLiteral("SELECT * FROM CONTACTOS WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO ORDER BY NUMCONTACTO"));
    contactos_.setUpdateTable(QStringLiteral("CONTACTOS"),
                              {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("NUMCONTACTO")});
    bancos_.setSelectSql(QStringLiteral("SELECT * FROM BANCOS WHERE EMPRESA = :EMPRESA AND CODCLIENTE = :CODIGO ORDER BY NUMBANCO"));
    bancos_.setUpdateTable(QStringLiteral("BANCOS"), {QStringLiteral("EMPRESA"), QStringLiteral("CODCLIENTE"), QStringLiteral("NUMBANCO")});
    direcciones_.setSelectSql(
        QStringLiteral("SELECT * FROM CLIENTESDIRECCIONES WHERE EMPRESA = :EMPRESA AND CLIENTE = :CODIGO ORDER BY CODIGO"));
    direcciones_.setUpdateTable(QStringLiteral("CLIENTESDIRECCIONES"),
                                {QStringLiteral("EMPRESA"), QStringLiteral("CLIENTE"), QStringLiteral("CODIGO")});
    // The left join keeps a link visible even when its loading company no longer has a row; the
    // company's columns then come out null.
    empresasCarga_.setSelectSql(QStringLiteral(
        "SELECT L.EMPRESA, L.IDCLIENTE, L.IDEMPRESADECARGA, E.NIF, E.NOMBRE, E.RAZONSOCIAL, E.EMAIL, E.OBSERVACIONES, E.CONTACTO "
        "FROM CLIENTEEMPRESADECARGA L LEFT JOIN EMPCARGADESCARGA E ON E.EMPRESA = L.EMPRESA AND E.CODIGO = L.IDEMPRESADECARGA "
        "WHERE L.EMPRESA = :EMPRESA AND L.IDCLIENTE = :CODIGO ORDER BY L.IDEMPRESADECARGA"));
    // Besides the key, the same three columns are named again: they are the only ones in the query
    // that belong to the link table, the rest coming from EMPCARGADESCARGA.
    empresasCarga_.setUpdateTable(QStringLiteral("CLIENTEEMPRESADECARGA"),
                                  {QStringLiteral("EMPRESA"), QStringLiteral("IDCLIENTE"), QStringLiteral("IDEMPRESADECARGA")},
                                  {QStringLiteral("EMPRESA"), QStringLiteral("IDCLIENTE"), QStringLiteral("IDEMPRESADECARGA")});
    // Posted rows wait in memory until guarda, so the customer and its children are written in one
    // go. lista_ and the searches are left out because they are not edited.
    for (db::RecordSet* r : {&cliente_, &contactos_, &bancos_, &direcciones_, &empresasCarga_}) r->setCachedUpdates(true);

    // NIF becomes C.NIF, whereas OBSERVACIONES becomes a cast of its first 2048 characters under
    // the alias OBSERVACIONES, so the field name is the same in both cases.
    QStringList lista;
    for (const QString& c : kColumnas.split(QLatin1Char(' ')))
        lista << (kTextosLargos.contains(c) ? QStringLiteral("CAST(SUBSTRING(C.%1 FROM 1 FOR 2048) AS VARCHAR(2048)) AS %1").arg(c)
                                            : QStringLiteral("C.") + c);
    // Builds one join for each contact role, all on the same table under different aliases: CP
    // follows the number in C.CONTACTOPRINCIPAL, for instance. Being left joins, they keep
    // customers who have no such contact.
    auto contacto = [](const QString& alias, const QString& columna) {
        return QStringLiteral("LEFT JOIN CONTACTOS %1 ON %1.EMPRESA = C.EMPRESA AND %1.CODIGO = C.CODIGO AND %1.NUMCONTACTO = C.%2 ")
            .arg(alias, columna);
    };
    // Two companies take part: :EMPRESA owns the customer file, and :EMPRESAACTUAL, the session's,
    // supplies the names of payment terms and groups. A null :USUARIO shows every customer;
    // otherwise only those the user owns or shares.
    lista_.setSelectSql(
        QStringLiteral("SELECT %1, P.NOMBRE AS NOMBREPAIS, F.NOMBRE AS NOMBREFORMAPAGO, G.NOMBRE AS NOMBREGRUPO, "
                       "CP.NOMBRE AS CONTACTOPRINCIPALNOMBRE, CP.TELEFONO AS CONTACTOPRINCIPALTELEFONO, CP.MOVIL AS CONTACTOPRINCIPALMOVIL, "
                       "CP.EMAIL AS CONTACTOPRINCIPALEMAIL, CF.NOMBRE AS CONTACTOFACTURACIONNOMBRE, CF.TELEFONO AS CONTACTOFACTURACIONTELEFONO, "
                       "CF.MOVIL AS CONTACTOFACTURACIONMOVIL, CF.EMAIL AS CONTACTOFACTURACIONEMAIL, CG.NOMBRE AS CONTACTOPAGOSNOMBRE, "
                       "CG.TELEFONO AS CONTACTOPAGOSTELEFONO, CG.MOVIL AS CONTACTOPAGOSMOVIL, CG.EMAIL AS CONTACTOPAGOSEMAIL "
                       "FROM CLIENTES C LEFT JOIN PAISES P ON P.CODIGO = C.PAISCODIGO "
                       "LEFT JOIN FORMAPAGO F ON F.EMPRESA = :EMPRESAACTUAL AND F.CODIGO = C.CODFORMAPAGO "
                       "LEFT JOIN CLIENTESGRUPOS G ON G.EMPRESA = :EMPRESAACTUAL AND G.CODIGO = C.CLIENTEGRUPO ")
            .arg(lista.join(QStringLiteral(", ")))
        + contacto(QStringLiteral("CP"), QStringLiteral("CONTACTOPRINCIPAL"))
        + contacto(QStringLiteral("CF"), QStringLiteral("CONTACTOFACTURACION"))
        + contacto(QStringLiteral("CG"), QStringLiteral("CONTACTOPAGOS"))
        + QStringLiteral("WHERE C.EMPRESA = :EMPRESA AND (CAST(:USUARIO AS INTEGER) IS NULL OR C.USUARIO = :USUARIO "
                         "OR C.USUARIOCOMPARTIDO = :USUARIO) ORDER BY C.EMPRESA, C.CODIGO"));
    lista_.setLabel(QStringLiteral("PAIS"), QStringLiteral("OLD_PAIS"));

    instalaReglasCliente();
    instalaReglasHijos();
}

TDMClientes::~TDMClientes()
{
    for (db::RecordSet* r : {&cliente_, &contactos_, &bancos_, &direcciones_, &empresasCarga_, &lista_, &busqueda_}) r->close();
}

// Several companies can use one customer file. If company 3 points to 1, the answer is 1; if its
// setting is 0, the answer is 3. Use this for customer keys and EmpresaCodigo() for data of the
// session's company.
int TDMClientes::Empresa() const
{
    const int e = sesion_->EmpresaClientesEmpresa();
    return e > 0 ? e : sesion_->EmpresaCodigo();
}

// Installs the defaults of a new row, the fields that follow others, the checks on single values
// and the last check before posting. While ficha_.sinComprobar is set, the check on the code and
// the one before posting are skipped.
void TDMClientes::instalaReglasCliente()
{
    cliente_.setLabel(QStringLiteral("CODIGO"), QStringLiteral("Código"));
    cliente_.onNewRecord([this](db::RecordSet& r) {
        const TAjustesEmpresa& e = sesion_->Empresa();
        r.setValue(QStringLiteral("EMPRESA"), Empresa());
        // Only a proposal: nothing reserves the number, and another session may save it first.
        // GuardarCliente therefore hands the same calculation to the save.
        r.setValue(QStringLiteral("CODIGO"), siguienteCodigo(*transaction_, Empresa()));
        r.setValue(QStringLiteral("FECHAINS"), reloj::hoy().startOfDay());
        r.setValue(QStringLiteral("FECHAMODIFICA"), reloj::hoy().startOfDay());
        r.setValue(QStringLiteral("TIPOIVA"), e.TipoIVA.toDouble());
        r.setValue(QStringLiteral("TIPOIMPUESTO"), e.TipoImpuesto);
        // The same VAT class that aplicaPais gives to ES; the two places must be changed together.
        r.setValue(QStringLiteral("CLASEIVA"), QStringLiteral("GEN"));
        r.setValue(QStringLiteral("PAISCODIGO"), QStringLiteral("ES"));
        for (const char* c : {"AVISOTRANSNIVEL", "AVISOTRANSBLOQUEAR", "AVISOFACNIVEL", "AVISOFACBLOQUEAR"})
            r.setValue(QString::fromLatin1(c), 0);
        // The warnings start as the company's settings say, unlike the transport and invoicing
        // notices above, which start at zero.
        r.setValue(QStringLiteral("AVISORIESGO"), e.EmpresaClientesAvisoRiesgo ? 1 : 0);
        r.setValue(QStringLiteral("AVISORIESGOBLOQUEAR"), e.EmpresaClientesAvisoRiesgoBloquear ? 1 : 0);
        r.setValue(QStringLiteral("AVISOCERTIFICADO"), e.EmpresaClientesAvisoCertificado ? 1 : 0);
        r.setValue(QStringLiteral("AVISOCERTIFICADOBLOQUEAR"), e.EmpresaClientesAvisoCertificadoBloquear ? 1 : 0);
        r.setValue(QStringLiteral("FACTURACIONASEGURABLE"), 0);
        r.setValue(QStringLiteral("TIPOVENTA"), 5);
        r.setValue(QStringLiteral("VTOSENVIODOC"), 0);
        r.setValue(QStringLiteral("VIGILARRIESGO"), 0);
        // An invalid value means that the record gets no owner, and USUARIO stays null.
        if (const QVariant u = UsuarioDeFicha(*sesion_); u.isValid()) r.setValue(QStringLiteral("USUARIO"), u);
        if (!e.EmpresaTipoTarifa.isEmpty()) r.setValue(QStringLiteral("TIPOTARIFA"), e.EmpresaTipoTarifa);
    });
    // Fills the legal name only while it is empty, so a later change of NOMBRE does not overwrite
    // what was typed there.
    cliente_.onChange(QStringLiteral("NOMBRE"), [](db::RecordSet& r) {
        if (EsVacio(r.value(QStringLiteral("RAZONSOCIAL")))) r.setValue(QStringLiteral("RAZONSOCIAL"), r.value(QStringLiteral("NOMBRE")));
    });
    cliente_.onChange(QStringLiteral("PAISCODIGO"), [this](db::RecordSet&) { aplicaPais(); });
    EnlazaBloqueo(cliente_, QStringLiteral("AVISORIESGO"), QStringLiteral("AVISORIESGOBLOQUEAR"));
    EnlazaBloqueo(cliente_, QStringLiteral("AVISOCERTIFICADO"), QStringLiteral("AVISOCERTIFICADOBLOQUEAR"));
    cliente_.onChange(QStringLiteral("FECHAENVIOCERTIFICADO"), [this](db::RecordSet&) {
        proponeCaducidad(QStringLiteral("FECHAENVIOCERTIFICADO"), QStringLiteral("FECHACADUCIDADCERTIFICADO"), 12,
                         QStringLiteral("¿Desea establecer la nueva fecha de caducidad del certificado a %1?"));
    });
    // Proposes 6 months for this certificate, against 12 for the other one.
    cliente_.onChange(QStringLiteral("FECHAENVIOCERTIFICADOSS"), [this](db::RecordSet&) {
        proponeCaducidad(QStringLiteral("FECHAENVIOCERTIFICADOSS"), QStringLiteral("FECHACADUCIDADCERTIFICADOSS"), 6,
                         QStringLiteral("¿Desea establecer la nueva fecha de caducidad del certificado S.S. a %1?"));
    });
    cliente_.onChange(QStringLiteral("FECHACADUCIDADCERTIFICADO"), [this](db::RecordSet& r) {
        if (!sesion_->Empresa().EmpresaClientesFechasAgenda || !agenda_) return;
        const QVariant v = r.value(QStringLiteral("FECHACADUCIDADCERTIFICADO"));
        // An emptied date is passed on as a null QDate instead of returning early, so the agenda
        // also hears that the expiry has been removed.
        const QDate fecha = EsVacio(v) ? QDate() : v.toDate();
        agenda_->ActualizaAgenda(QStringLiteral("CLIENTE"), 17, fecha, r.value(QStringLiteral("CODIGO")).toInt(), 0,
                                 QStringLiteral("Renovar certificado para ") + r.asString(QStringLiteral("NOMBRE")), QString());
    });
    ValidaDiasPago(cliente_);
    // Checks the code only while the row is being edited or inserted, so values set in other
    // states pass untouched.
    cliente_.onValidate(QStringLiteral("CODIGO"), [this](db::RecordSet& r, const QVariant& v) {
        if (ficha_.sinComprobar) return;
        if (r.state() != db::RecordSet::State::Edit && r.state() != db::RecordSet::State::Insert) return;
        if (EsVacio(v)) throw db::Refused(QStringLiteral("El código de cliente no debe estar en blanco."));
        const int n = EnteroConsulta(*transaction_, QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"),
                             {{QStringLiteral("EMPRESA"), r.value(QStringLiteral("EMPRESA"))}, {QStringLiteral("CODIGO"), v.toInt()}});
        const bool insertando = r.state() == db::RecordSet::State::Insert && ficha_.codigoInicial == 0;
        // When editing customer 12, keeping 12 finds its own row (n = 1) and passes, while typing
        // an existing 15 also gives n = 1 but differs from codigoInicial and is refused. In a new
        // record, with codigoInicial at 0, any row found is a clash. More than one row is refused
        // in every case.
        if (n > 1 || (n == 1 && (insertando || v.toInt() != ficha_.codigoInicial)))
            throw db::Refused(QStringLiteral("El código de cliente indicado ya está siendo utilizado."));
    });
    sigueCodigo(cliente_);
    avisaNif(cliente_, QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA AND NIF = :NIF ORDER BY CODIGO"), {},
             QStringLiteral("cliente"), true, true);
    // Text made only of blanks is stored as null, which keeps the null tests on these fields
    // meaningful. Other text is stored as typed, outer spaces included.
    for (const char* c : {"OBSERVACIONES", "OBSERVACIONESADMIN", "AVISOTRANSTEXTO", "AVISOFACTEXTO"})
        cliente_.onSetText(QString::fromLatin1(c), [](db::RecordSet&, const QString& t) {
            return t.trimmed().isEmpty() ? QVariant() : QVariant(t);
        });
    cliente_.onBeforePost([this](db::RecordSet& r) {
        if (!ficha_.sinComprobar) compruebaAntesDeGuardar(r);
    });
}

// Sets the VAT class, the VAT rate and the two certificate flags from the country. It replaces
// whatever was entered by hand in those fields, so it must run only when the country changes. An
// empty country leaves them as they are.
void TDMClientes::aplicaPais()
{
    db::RecordSet& r = cliente_;
    const QString pais = r.asString(QStringLiteral("PAISCODIGO")).trimmed().toUpper();
    if (pais.isEmpty()) return;
    const TAjustesEmpresa& e = sesion_->Empresa();
    // Customers from abroad go to a zero rate and lose the certificate warning with its blocking;
    // the class comes from ClaseIvaPais.
    if (pais != QLatin1String("ES")) {
        r.setValue(QStringLiteral("CLASEIVA"), ClaseIvaPais(pais));
        r.setValue(QStringLiteral("TIPOIVA"), 0.0);
        r.setValue(QStringLiteral("AVISOCERTIFICADO"), 0);
        r.setValue(QStringLiteral("AVISOCERTIFICADOBLOQUEAR"), 0);
    } else {
        // Going back to ES restores the company's defaults, not the values the customer had
        // before.
        r.setValue(QStringLiteral("CLASEIVA"), QStringLiteral("GEN"));
        r.setValue(QStringLiteral("TIPOIVA"), e.TipoIVA.toDouble());
        r.setValue(QStringLiteral("AVISOCERTIFICADOBLOQUEAR"), e.EmpresaClientesAvisoCertificadoBloquear ? 1 : 0);
        r.setValue(QStringLiteral("AVISOCERTIFICADO"), e.EmpresaClientesAvisoCertificado ? 1 : 0);
    }
}

void TDMClientes::proponeCaducidad(const QString& envio, const QString& caducidad, int meses, const QString& pregunta)
{
    ProponeCaducidad(cliente_, envio, caducidad, meses, pregunta);
}

// Runs before the row is posted; a db::Refused thrown here stops the post. The modification date
// is stamped first, and each check depends on its own company setting, so with all of them off
// nothing is refused.
void TDMClientes::compruebaAntesDeGuardar(db::RecordSet& r)
{
    const TAjustesEmpresa& e = sesion_->Empresa();
    r.setValue(QStringLiteral("FECHAMODIFICA"), reloj::hoy().startOfDay());
    if (e.EmpresaClientesDatosObligaFiscales) CompruebaObligatorios(r, DatosFiscalesObligatorios(QStringLiteral("CODFORMAPAGO")));
    // Both values are needed once the risk warning is on: a limit of 6000 with no expiry date is
    // refused. The test is for null, so a limit of zero passes.
    if (e.EmpresaClientesRiesgoObligaAviso && r.value(QStringLiteral("AVISORIESGO")).toInt() == 1
        && (r.isNull(QStringLiteral("RIESGOCONCEDIDO")) || r.isNull(QStringLiteral("FECHACADUCIDADRIESGO"))))
        throw db::Refused(QStringLiteral("Debe indicar el riesgo concedido y la fecha de caducidad para poder ser informado."));
    // The warning covers both certificates, so one missing expiry date is enough to refuse.
    if (e.EmpresaClientesCertificadoObligaAviso && r.value(QStringLiteral("AVISOCERTIFICADO")).toInt() == 1
        && (r.isNull(QStringLiteral("FECHACADUCIDADCERTIFICADO")) || r.isNull(QStringLiteral("FECHACADUCIDADCERTIFICADOSS"))))
        throw db::Refused(QStringLiteral("Debe indicar la fecha de caducidad de los certificados para poder ser informado."));
}

// Looks at the rows in memory rather than in the table, so children added but not yet saved count
// too; otherwise two new rows in one session would get the same number. Null counts as 0 and an
// empty list gives 0.
int TDMClientes::maximoHijo(db::RecordSet& r, const QString& campo) const
{
    int maximo = 0;
    const int i = r.fieldIndex(campo);
    for (int fila = 0; fila < r.rowCount(); ++fila) maximo = std::max(maximo, r.valueAt(fila, i).toInt());
    return maximo;
}

// Gives new child rows their keys, and keeps the customer row from pointing at a child that has
// been deleted.
void TDMClientes::instalaReglasHijos()
{
    // Deleting a child may have to clear a field of the customer, which needs the row in edit
    // state. A row already being edited or inserted is left alone.
    auto enEdicion = [this] {
        if (cliente_.state() == db::RecordSet::State::Browse) cliente_.edit();
    };
    // Copies the customer's key and adds the next number within that customer: with 1, 2 and 5
    // present the new row gets 6, so gaps are not filled. An empty `numero` means that the child
    // has no numbering of its own.
    auto clave = [this](db::RecordSet& r, const QString& titular, const QString& numero) {
        r.setValue(QStringLiteral("EMPRESA"), cliente_.value(QStringLiteral("EMPRESA")));
        r.setValue(titular, cliente_.value(QStringLiteral("CODIGO")));
        if (!numero.isEmpty()) r.setValue(numero, maximoHijo(r, numero) + 1);
    };
    contactos_.onNewRecord([clave](db::RecordSet& r) { clave(r, QStringLiteral("CODIGO"), QStringLiteral("NUMCONTACTO")); });
    bancos_.onNewRecord([clave](db::RecordSet& r) { clave(r, QStringLiteral("CODCLIENTE"), QStringLiteral("NUMBANCO")); });
    // Here CLIENTE is the customer and CODIGO the number of the address, whereas in the contacts
    // CODIGO is the customer.
    direcciones_.onNewRecord([clave](db::RecordSet& r) { clave(r, QStringLiteral("CLIENTE"), QStringLiteral("CODIGO")); });
    empresasCarga_.onNewRecord([clave](db::RecordSet& r) { clave(r, QStringLiteral("IDCLIENTE"), QString()); });
    ReglasContactos(contactos_, QStringLiteral("NOMBRECOMPLETO"));
    LiberaContacto(contactos_, cliente_, QStringLiteral("NUMCONTACTO"), enEdicion);
    ReglasBancosTitular(bancos_, cliente_, QStringLiteral("NUMBANCO"), enEdicion);
    // Deleting the address used for sending invoices also clears the customer's reference to it.
    // The null test comes first because a null converts to 0 and could be taken for a code.
    direcciones_.onBeforeDelete([this, enEdicion](db::RecordSet& r) {
        if (!cliente_.isNull(QStringLiteral("DIRECCIONENVIOFACTURA"))
            && cliente_.value(QStringLiteral("DIRECCIONENVIOFACTURA")).toInt() == r.value(QStringLiteral("CODIGO")).toInt()) {
            enEdicion();
            cliente_.clear(QStringLiteral("DIRECCIONENVIOFACTURA"));
        }
    });
    // Held in a member because its work on bancos_ has to outlast this call.
    iban_ = std::make_unique<SincronizaIban>(bancos_);
}

// The highest code of the company plus one: 1, 2 and 7 give 8. It reads through the caller's
// transaction, so it sees the codes visible there, and it neither locks nor reserves the number.
int TDMClientes::siguienteCodigo(db::Transaction& t, int empresa)
{
    return EnteroConsulta(t, QStringLiteral("SELECT MAX(CODIGO) FROM CLIENTES WHERE EMPRESA = :EMPRESA"), {{QStringLiteral("EMPRESA"), empresa}}) + 1;
}

void TDMClientes::AbreLista()
{
    lista_.close();
    lista_.setParam(QStringLiteral("EMPRESA"), Empresa());
    lista_.setParam(QStringLiteral("EMPRESAACTUAL"), sesion_->EmpresaCodigo());
    const QString permiso = sesion_->Empresa().EmpresaCliPermisoVerTodos;
    // Restricts to the user's own customers in mode mvUsuario unless the company names a
    // permission and the user holds it. If no permission is named, everybody is restricted in that
    // mode. Busca applies the same condition, and both must agree or the search would show other
    // customers than the list.
    const bool restringe = sesion_->ModoViajes == TModoSeguridadViajes::mvUsuario && !(!permiso.isEmpty() && sesion_->Puede(permiso));
    lista_.setParam(QStringLiteral("USUARIO"), restringe ? QVariant(sesion_->Usuario) : QVariant());
    // Its own read transaction: rows still to read survive the customer window's commit or rollback.
    lista_.open(sesion_->Conexion());
}

// The key comes from the row in cliente_, so the customer has to be loaded or created before this
// is called.
void TDMClientes::ActivaDatasets()
{
    AbreHijos(*transaction_, {&contactos_, &bancos_, &direcciones_, &empresasCarga_}, ClaveTitular(cliente_));
}

void TDMClientes::NuevoCliente() { nuevoRegistro(); }

// The second argument tells reading from editing: false here, true in ModificaCliente.
bool TDMClientes::ConsultaCliente(int codigo) { return abreRegistro(codigo, false); }

bool TDMClientes::ModificaCliente(int codigo) { return abreRegistro(codigo, true); }

// A change in a child list counts even when the customer row itself is untouched.
bool TDMClientes::HayCambios() const
{
    return HayCambiosEn({&cliente_, &contactos_, &bancos_, &direcciones_, &empresasCarga_});
}

// Writes the customer with its children, each paired with the column that holds the customer's
// code, then updates ficha_ from the saved row and announces the result. The announcement comes
// last, so listeners are told only when the writing has not thrown.
void TDMClientes::guarda()
{
    GuardaTitular(*transaction_, cliente_,
                  {{&contactos_, QStringLiteral("CODIGO")},
                   {&bancos_, QStringLiteral("CODCLIENTE")},
                   {&direcciones_, QStringLiteral("CLIENTE")},
                   {&empresasCarga_, QStringLiteral("IDCLIENTE")}});
    ficha_.guardada(cliente_);
    confirmado();
}

void TDMClientes::confirmado()
{
    // The main data module may not exist, in which case only the signal goes out.
    if (TDMPrincipal* dm = DMPrincipal()) dm->RefrescaClientes(false);
    emit Guardado(cliente_.value(QStringLiteral("CODIGO")).toInt());
}

bool TDMClientes::GuardarCliente()
{
    AvisosGuardado avisos;
    avisos.quien = QStringLiteral("cliente");
    avisos.columnasObligatorias = {QStringLiteral("CODIGO")};
    avisos.textoObligatorios = QStringLiteral("Debe especificar el código de cliente.");
    avisos.diferidos = true;
    // The numbering goes in as a function, so the base can work out a code on the transaction it
    // passes instead of relying on the one proposed when the record was created. The address of
    // sinComprobar gives it control of the flag that the validation and before-post rules consult.
    return guardaTercero(QStringLiteral("CLIENTES"), avisos, [this](db::Transaction& t, int empresa) { return siguienteCodigo(t, empresa); },
                         &ficha_.sinComprobar);
}

// The children are listed before the customer they hang from.
void TDMClientes::Cancelar()
{
    DescartaCambios(*transaction_, {&contactos_, &bancos_, &direcciones_, &empresasCarga_, &cliente_});
}

// Counts on a transaction of its own, leaving the one used for editing untouched. Trips and
// invoices are added up, so a trip that has been invoiced adds to both counts; what matters is
// whether the result is zero.
int TDMClientes::Movimientos(int codigo)
{
    // Trips and invoices of every company whose customer file is this one.
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    const QVariantMap p{{QStringLiteral("EMPCLI"), Empresa()}, {QStringLiteral("CLIENTE"), codigo}};
    // A null or zero CLIENTESEMPRESA stands for the company itself. For :EMPCLI = 1, company 1
    // with 0 and company 2 with 1 are included, and company 3 with 0 is not.
    const QString empresas = QStringLiteral(
        "SELECT E.CODIGO FROM EMPRESAS E WHERE COALESCE(NULLIF(E.CLIENTESEMPRESA, 0), E.CODIGO) = :EMPCLI");
    return EnteroConsulta(t, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE CODCLIENTE = :CLIENTE AND (EMPRESA = :EMPCLI OR EMPRESA IN (") + empresas + QStringLiteral("))"), p)
           + EnteroConsulta(t, QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE CLICODIGO = :CLIENTE AND (EMPRESA = :EMPCLI OR EMPRESA IN (") + empresas + QStringLiteral("))"), p);
}

// Names the child tables first and CLIENTES last, so that no child is left pointing at a deleted
// customer. Nothing is refreshed or announced if the deletion did not go through.
bool TDMClientes::EliminarCliente(int codigo)
{
    if (!eliminaConHijos({{QStringLiteral("CONTACTOS"), QStringLiteral("CODIGO")},
                          {QStringLiteral("BANCOS"), QStringLiteral("CODCLIENTE")},
                          {QStringLiteral("CLIENTESDIRECCIONES"), QStringLiteral("CLIENTE")},
                          {QStringLiteral("CLIENTEEMPRESADECARGA"), QStringLiteral("IDCLIENTE")},
                          {QStringLiteral("CLIENTES"), QStringLiteral("CODIGO")}},
                         codigo))
        return false;
    if (TDMPrincipal* dm = DMPrincipal()) dm->RefrescaClientes(false);
    // There is no customer left to name, so the signal carries 0; receivers must not look that
    // code up.
    emit Guardado(0);
    return true;
}

// Copies the customer with its contacts, addresses and banks, and its tariffs if asked, under a
// new code in the target company. Returns that code, or 0 when no copy was made.
int TDMClientes::DuplicaCliente(int codigo, int empresaDestino, bool tarifas)
{
    const int origen = Empresa();
    // Blanked in every copy, even within the same company. An invalid QVariant here stands for
    // null.
    QVariantMap cambios{{QStringLiteral("DESCUENTORAPPEL"), QVariant()},
                        {QStringLiteral("NUMEROCERTIFICADOSS"), QVariant()},
                        {QStringLiteral("FECHAENVIOCERTIFICADOSS"), QVariant()},
                        {QStringLiteral("FECHACADUCIDADCERTIFICADOSS"), QVariant()}};
    if (empresaDestino != origen) {
        // Payment term, own bank account and group are codes of the source company.
        cambios.insert(QStringLiteral("CODFORMAPAGO"), QVariant());
        cambios.insert(QStringLiteral("CUENTABANCO"), QVariant());
        cambios.insert(QStringLiteral("CLIENTEGRUPO"), QVariant());
    }
    // The function runs inside the copy, with its transaction and the new code in `copia`, so the
    // child rows are added before copiaRegistro returns. Its captures by reference are valid
    // because it is used only during this call.
    const int nuevo = copiaRegistro(QStringLiteral("Ha ocurrido un error:\r\n"), QStringLiteral("CLIENTES"), QStringLiteral("cliente"), codigo,
                                    empresaDestino, cambios, [&](db::Transaction& t, int copia) {
        // NUMCONTACTO is not among the replaced columns, so the contact numbers held in the copied
        // customer row still find their contacts.
        CopiaFilas(t, QStringLiteral("CONTACTOS"), QStringLiteral("CODIGO"), origen, codigo,
                   {{QStringLiteral("EMPRESA"), empresaDestino}, {QStringLiteral("CODIGO"), copia}});
        // The references from an address to its contacts are emptied instead of being carried
        // over.
        CopiaFilas(t, QStringLiteral("CLIENTESDIRECCIONES"), QStringLiteral("CLIENTE"), origen, codigo,
                   {{QStringLiteral("EMPRESA"), empresaDestino},
                    {QStringLiteral("CLIENTE"), copia},
                    {QStringLiteral("IDCONTACTOPRINCIPAL"), QVariant()},
                    {QStringLiteral("IDCONTACTOFACTURACION"), QVariant()}});
        // As with the contacts, only the company and the customer are replaced, not NUMBANCO.
        CopiaFilas(t, QStringLiteral("BANCOS"), QStringLiteral("CODCLIENTE"), origen, codigo,
                   {{QStringLiteral("EMPRESA"), empresaDestino}, {QStringLiteral("CODCLIENTE"), copia}});
        // The tariffs go in the same transaction: a failed tariff leaves no customer copied.
        if (tarifas)
            CopiaTarifasTitular(*sesion_, t, TipoTitular::Cliente, QStringLiteral("TARIFAS"), QStringLiteral("CLIENTE"), origen, codigo,
                                empresaDestino, copia);
    });
    if (nuevo == 0) return 0;
    if (TDMPrincipal* dm = DMPrincipal()) dm->RefrescaClientes(false);
    return nuevo;
}

// Asks the database procedure CLIENTEEMAIL, on a separate transaction. The company is the one
// passed in, not Empresa(), so the caller must choose the right one. No row gives an empty string.
QString TDMClientes::GetCorreo(int empresa, int cliente, int delegacion, const QString& tipoRelacion)
{
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT RESULT FROM CLIENTEEMAIL(:EMPRESA, :CLIENTE, :DELEGACION, :TIPO)"));
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.bind(QStringLiteral("CLIENTE"), cliente);
    q.bind(QStringLiteral("DELEGACION"), delegacion);
    q.bind(QStringLiteral("TIPO"), tipoRelacion);
    q.execute();
    return q.next() ? q.field(0).asString() : QString();
}

// Searches by one field within the customers the user may see. Blank text adds no condition and
// brings them all.
bool TDMClientes::Busca(BusquedaCliente tipo, const QString& texto)
{
    busqueda_.close();
    const QString valor = texto.trimmed();
    QString condicion;
    QVariant parametro;
    if (!valor.isEmpty()) {
        switch (tipo) {
        case BusquedaCliente::Codigo:
            // Text that cannot be a code ends the search with false, and busqueda_ stays closed.
            if (!CodigoBusqueda(valor, parametro)) return false;
            condicion = QStringLiteral(" AND C.CODIGO = :VALOR");
            break;
        case BusquedaCliente::Nif: condicion = ContieneBusqueda(QStringLiteral("C.NIF")); break;
        case BusquedaCliente::Nombre: condicion = ContieneBusqueda(QStringLiteral("C.NOMBRE")); break;
        case BusquedaCliente::Poblacion: condicion = ContieneBusqueda(QStringLiteral("C.LOCALIDAD")); break;
        case BusquedaCliente::RazonSocial: condicion = ContieneBusqueda(QStringLiteral("C.RAZONSOCIAL")); break;
        }
        // The search by code has already left its converted value in `parametro`; the others use
        // the trimmed text.
        if (!parametro.isValid()) parametro = valor;
    }
    busqueda_.setSelectSql(QStringLiteral("SELECT C.CODIGO, C.NOMBRE, C.TELEFONO, C.LOCALIDAD, C.EMAIL, C.NIF, C.RAZONSOCIAL FROM CLIENTES C "
                                          "WHERE C.EMPRESA = :EMPRESA AND (CAST(:USUARIO AS INTEGER) IS NULL OR C.USUARIO = :USUARIO "
                                          "OR C.USUARIOCOMPARTIDO = :USUARIO)")
                           + condicion + QStringLiteral(" ORDER BY C.CODIGO"));
    busqueda_.setLabel(QStringLiteral("CODIGO"), QStringLiteral("Codigo"));
    busqueda_.setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"));
    busqueda_.setLabel(QStringLiteral("TELEFONO"), QStringLiteral("Teléfono"));
    busqueda_.setLabel(QStringLiteral("LOCALIDAD"), QStringLiteral("Poblacion"));
    busqueda_.setParam(QStringLiteral("EMPRESA"), Empresa());
    const QString permiso = sesion_->Empresa().EmpresaCliPermisoVerTodos;
    const bool restringe = sesion_->ModoViajes == TModoSeguridadViajes::mvUsuario && !(!permiso.isEmpty() && sesion_->Puede(permiso));
    busqueda_.setParam(QStringLiteral("USUARIO"), restringe ? QVariant(sesion_->Usuario) : QVariant());
    // :VALOR appears in the statement only when there is a condition, so it is bound only then.
    if (!condicion.isEmpty()) busqueda_.setParam(QStringLiteral("VALOR"), parametro);
    return AbreBusqueda(busqueda_, *transaction_, false);
}

// Each filter given adds its clause and its parameter together, and the clauses combine with AND.
// With no customer, email or name, it lists every contact of the company.
bool TDMClientes::BuscaContactos(int cliente, const QString& email, const QString& nombre)
{
    busquedaContactos_.close();
    // Joining text with a null gives null in SQL, hence the COALESCE around each surname: Ana,
    // null and Ruiz come out as "Ana Ruiz" and not as an empty name.
    QString sql = QStringLiteral(
        "SELECT K.CODIGO, K.NUMCONTACTO, TRIM(K.NOMBRE || COALESCE(' ' || K.APELLIDO1, '') || COALESCE(' ' || K.APELLIDO2, '')) AS CONTACTO, "
        "K.EMAIL, K.DEPARTAMENTO, C.NOMBRE AS CLIENTE, C.RAZONSOCIAL FROM CONTACTOS K JOIN CLIENTES C ON C.EMPRESA = K.EMPRESA "
        "AND C.CODIGO = K.CODIGO WHERE K.EMPRESA = :EMPRESA");
    busquedaContactos_.setParam(QStringLiteral("EMPRESA"), Empresa());
    if (cliente > 0) {
        sql += QStringLiteral(" AND K.CODIGO = :CLIENTE");
        busquedaContactos_.setParam(QStringLiteral("CLIENTE"), cliente);
    }
    if (!email.trimmed().isEmpty()) {
        // CONTAINING ignores case and finds the text anywhere in the address.
        sql += QStringLiteral(" AND K.EMAIL CONTAINING CAST(:EMAIL AS VARCHAR(250))");
        busquedaContactos_.setParam(QStringLiteral("EMAIL"), email.trimmed());
    }
    if (!nombre.trimmed().isEmpty()) {
        // The name ignoring case; the surnames as typed (POSITION knows no wildcards).
        sql += QStringLiteral(" AND (UPPER(K.NOMBRE) CONTAINING UPPER(CAST(:NOMBRE AS VARCHAR(250))) "
                              "OR POSITION(CAST(:NOMBRE AS VARCHAR(250)) IN K.APELLIDO1) > 0 "
                              "OR POSITION(CAST(:NOMBRE AS VARCHAR(250)) IN K.APELLIDO2) > 0)");
        busquedaContactos_.setParam(QStringLiteral("NOMBRE"), nombre.trimmed());
    }
    busquedaContactos_.setSelectSql(sql + QStringLiteral(" ORDER BY C.NOMBRE, K.CODIGO, K.NUMCONTACTO"));
    busquedaContactos_.setLabel(QStringLiteral("CONTACTO"), QStringLiteral("Contacto"));
    busquedaContactos_.setLabel(QStringLiteral("EMAIL"), QStringLiteral("Email"));
    return AbreBusqueda(busquedaContactos_, *transaction_);
}

TDMClientesListados::TDMClientesListados(TContextoSesion& sesion, QObject* parent) : ModuloListado(sesion, 0, parent) {}

void TDMClientesListados::Abre(FiltroListadoClientes filtro, int de, int a, int cliente, OrdenListadoClientes orden1,
                               OrdenListadoClientes orden2)
{
    listado_.close();
    // Abre may be called again on the same object, so earlier fields are removed before the
    // calculated one is added once more.
    listado_.clearFields();
    listado_.addCalculatedField({QStringLiteral("DIRECCIONCOMPLETA"), db::FieldType::String, 600},
                                {QStringLiteral("TIPOVIA"), QStringLiteral("DIRECCION"), QStringLiteral("NUMERO")},
                                [](const db::RecordSet& r) {
                                    // Empty parts are left out along with their spacing: "Calle",
                                    // "Mayor" and "5" give "Calle Mayor Nº 5 ", and without a
                                    // number "Calle Mayor ". The text keeps its trailing space.
                                    QString t;
                                    const QString via = r.asString(QStringLiteral("TIPOVIA")).trimmed();
                                    const QString calle = r.asString(QStringLiteral("DIRECCION")).trimmed();
                                    const QString numero = r.asString(QStringLiteral("NUMERO")).trimmed();
                                    if (!via.isEmpty()) t += via + QLatin1Char(' ');
                                    if (!calle.isEmpty()) t += calle + QLatin1Char(' ');
                                    if (!numero.isEmpty()) t += QStringLiteral("Nº ") + numero + QLatin1Char(' ');
                                    return QVariant(t);
                                });
    ConsultaListado consulta;
    consulta.tabla = QStringLiteral("CLIENTES");
    // The same choice of company as TDMClientes::Empresa().
    consulta.empresa = sesion_->EmpresaClientesEmpresa() > 0 ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo();
    consulta.columnas = QStringLiteral("T.*, P.NOMBRE AS NOMBREPAIS");
    // The country's code is trimmed so that padding in PAISES does not spoil the match; a customer
    // without a known country is still listed, with no country name.
    consulta.uniones = QStringLiteral("LEFT JOIN PAISES P ON TRIM(P.CODIGO) = T.PAISCODIGO");
    AbreListado(listado_, *transaction_, consulta, filtro, de, a, cliente, orden1, orden2);
}

QString TDMClientesListados::TextoDescripcion(FiltroListadoClientes filtro, int de, int a, const QString& nombreCliente)
{
    return DescripcionListado(filtro, de, a, nombreCliente, QStringLiteral("Clientes"), QStringLiteral("Clientes"));
}

} // namespace masterdata
