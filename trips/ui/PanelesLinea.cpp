/*
 * Two panels edit the current line of a trip. The places panel binds its loading and unloading
 * fields to the line's record and, as a catalogue company or branch is chosen, narrows the
 * suggestions offered in each field; the line's rules report those choices through signals. The
 * tariffs panel lists the customer's tariffs and writes the price double-clicked into the line
 * through the valuation rules. Both work on the trip module's shared record sets, so that module
 * must outlive them, and edits pending in the bound fields are stored before an action reads the
 * line.
 */
#include "trips/ui/PanelesLinea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDate>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasEmpCargaDescarga.h"
#include "trips/DModViajes.h"
#include "trips/ReglasViaje.h"
#include "trips/ValoracionTarifa.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using masterdata::MetodoTarifa;

namespace trips {

namespace {

// The texts of one column of a list, without blanks or repeats, in the list's order.
QStringList textos(db::RecordSet& r, const QString& campo)
{
    QStringList t;
    // A list that is closed or lacks the column offers nothing, so callers need not check
    // beforehand.
    if (!r.isOpen() || r.fieldIndex(campo) < 0) return t;
    // Reads the remaining rows first, as the loop below relies on rowCount.
    r.fetchAll();
    const int c = r.fieldIndex(campo);
    for (int i = 0; i < r.rowCount(); ++i) {
        // Blanks are trimmed before comparing, so "Valencia" and "Valencia " give one entry; texts
        // that differ in case stay apart.
        const QString s = r.valueAt(i, c).toString().trimmed();
        if (!s.isEmpty() && !t.contains(s)) t << s;
    }
    return t;
}

void ofrece(QLineEdit* e, const QStringList& opciones)
{
    // The completer is created on first use and kept; later calls only swap its texts. Its model
    // is a QStringListModel, which the cast below and the one in Opciones rely on.
    auto* c = e->completer();
    if (!c) {
        c = new QCompleter(new QStringListModel(e), e);
        c->setCaseSensitivity(Qt::CaseInsensitive);
        // Shows the whole list whatever has been typed, so the field works like an open drop-down
        // and still accepts free text.
        c->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        e->setCompleter(c);
    }
    static_cast<QStringListModel*>(c->model())->setStringList(opciones);
}

int empresaClientes(const TDMViajes& dm)
{
    // The module's Sesion() is not const, hence the cast; nothing is changed through it. A
    // customers' company above 0 wins over the session's own, for companies that keep their
    // customers under another one.
    TDMViajes& m = const_cast<TDMViajes&>(dm);
    return m.Sesion().EmpresaClientesEmpresa() > 0 ? m.Sesion().EmpresaClientesEmpresa() : m.Sesion().EmpresaCodigo();
}

} // namespace

// ---------------------------------------------------------------- places

TframeLugaresLinea::TframeLugaresLinea(TDMViajes& dm, widgets::FieldBinder& campos, QWidget* parent)
    : QWidget(parent), dm_(dm), campos_(campos)
{
    setObjectName(QStringLiteral("frameLugaresLinea"));
    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    {
        // A short transaction just for the towns. They are read once, so towns added later do not
        // appear until the panel is created again.
        db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT DISTINCT POBLACION FROM POBLACIONES WHERE EMPRESA = :E AND POBLACION IS NOT NULL ORDER BY 1"));
        q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).execute();
        while (q.next()) poblaciones_ << q.field(0).asString();
        q.close();
        t.commit();
    }
    // Must be open before the panels are built, because their person boxes take this record set as
    // their lookup list.
    if (!dm.Clientes().isOpen()) dm.RefrescarClientes();
    verSoloCliente = new QCheckBox(QStringLiteral("Ver solo lugares de carga del cliente"), this);
    todo->addWidget(verSoloCliente);
    auto* lados = new QHBoxLayout;
    todo->addLayout(lados);
    // Both sides are built and bound in any case; the setting below only hides the unloading one.
    // Code that uses its widgets therefore needs no null check.
    carga = panel(false);
    descarga = panel(true);
    lados->addWidget(carga.grupo);
    lados->addWidget(descarga.grupo);
    // Without loading and unloading per line only the loading side is entered.
    descarga.grupo->setVisible(dm.Empresa().EmpresaViajeLineaCargaDescarga);

    // The module reads the company lists again with or without the customer restriction, and then
    // the suggestions are rebuilt from them.
    connect(verSoloCliente, &QCheckBox::toggled, this, [this](bool si) {
        dm_.ActualizaParamEmpresaCarga(si);
        refrescaListas();
    });
    // The rules know when a typed name matches a catalogue company and send its code, or a null
    // one. That is how codigoCarga_ and codigoDescarga_ stay in step with the line.
    TReglasViaje& reglas = TReglasViaje::De(dm);
    connect(&reglas, &TReglasViaje::EmpresaCargaCambiada, this, [this](const QVariant& c) { empresaCambiada(false, c); });
    connect(&reglas, &TReglasViaje::EmpresaDescargaCambiada, this, [this](const QVariant& c) { empresaCambiada(true, c); });
    // A branch chosen lists that branch's addresses.
    connect(&dm.Lineas(), &db::RecordSet::fieldChanged, this, [this](int, int campo) {
        // The signal comes for any field of the line, so everything but the two branch fields is
        // dropped here.
        const QString nombre = dm_.Lineas().fieldDef(campo).name;
        const bool deCarga = nombre == QLatin1String("DELEGACIONEMPCARGADESCARGA");
        if (!deCarga && nombre != QLatin1String("DELEGACIONDESCARGA")) return;
        const int codigo = deCarga ? codigoCarga_ : codigoDescarga_;
        // Without a catalogue company there are no branches to look up, and a branch typed by hand
        // stays plain text.
        if (codigo <= 0) return;
        dm_.AbreDireccionesEmpresaCarga(!deCarga, codigo, dm_.Lineas().asString(nombre));
        refrescaListas();
    });

    // Opens the company lists if either is closed; the search by name below needs their rows.
    if (!dm.EmpCargaDescarga().isOpen() || !dm.EmpDescarga().isOpen()) dm.ActualizaParamEmpresaCarga(false);
    // A line that already names a catalogue company lists its branches and addresses.
    for (const bool lado : {false, true}) {
        // The rule signals report changes only, so a line that is loaded already filled in has to
        // be matched here, by its exact company name. With equal names the first row found wins.
        const QString nombre = dm.Lineas().asString(lado ? QStringLiteral("NOMBREEMPDESCARGA") : QStringLiteral("NOMBREEMPCARGADESCARGA"));
        db::RecordSet& lista = lado ? dm.EmpDescarga() : dm.EmpCargaDescarga();
        if (nombre.isEmpty() || !lista.isOpen()) continue;
        lista.fetchAll();
        for (int i = 0; i < lista.rowCount(); ++i)
            if (lista.valueAt(i, lista.fieldIndex(QStringLiteral("NOMBRE"))).toString() == nombre) {
                const int codigo = lista.valueAt(i, lista.fieldIndex(QStringLiteral("CODIGO"))).toInt();
                (lado ? codigoDescarga_ : codigoCarga_) = codigo;
                dm.AbreLocalidadesEmpresaCarga(lado, codigo);
                dm.AbreDireccionesEmpresaCarga(lado, codigo,
                                               dm.Lineas().asString(lado ? QStringLiteral("DELEGACIONDESCARGA") : QStringLiteral("DELEGACIONEMPCARGADESCARGA")));
                break;
            }
    }
    refrescaListas();
}

// Builds one side, the same form for loading and unloading with different field names behind it.
// The widgets belong to the group box, so the returned struct holds plain pointers and can be
// copied.
TframeLugaresLinea::Panel TframeLugaresLinea::panel(bool descarga)
{
    Panel p;
    p.grupo = new QGroupBox(descarga ? QStringLiteral("Descarga:") : QStringLiteral("Carga:"), this);
    p.grupo->setObjectName(descarga ? QStringLiteral("pnlDescarga") : QStringLiteral("pnlCarga"));
    auto* f = new QFormLayout(p.grupo);
    // Adds a text row in call order, names the editor after its field and binds it. The length
    // given limits typing, so it has to fit the column.
    auto texto = [&](const QString& etiqueta, const char* campo, int largo) {
        auto* e = new QLineEdit(p.grupo);
        e->setObjectName(QString::fromLatin1(campo));
        e->setMaxLength(largo);
        f->addRow(etiqueta, e);
        campos_.bind(e, QString::fromLatin1(campo));
        return e;
    };
    // Adds the side to the object name, so that the same button can be told apart in the two
    // panels.
    auto boton = [&](const QString& titulo, const QString& ayuda, const QString& nombre) {
        auto* b = new QPushButton(titulo, p.grupo);
        b->setToolTip(ayuda);
        b->setObjectName(nombre + (descarga ? QStringLiteral("Descarga") : QStringLiteral("Carga")));
        return b;
    };
    {
        const QString campo = descarga ? QStringLiteral("CONSIGNATARIO") : QStringLiteral("REMITENTE");
        p.persona = new widgets::TVelEditComboButton(p.grupo);
        p.persona->setObjectName(campo);
        p.persona->SetLookup(&dm_.Clientes(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
        // Ties the box to the line through the customer's code while the user sees the name.
        widgets::bindLookup(campos_, &dm_.Lineas(), p.persona, campo);
        connect(p.persona, &widgets::TVelEditComboButton::ButtonClick, this, [this, descarga] { BuscaPersona(descarga); });
        p.fichaPersona = boton(QStringLiteral("Ficha"), QStringLiteral("Ver la ficha del cliente"), QStringLiteral("btnFichaPersona"));
        connect(p.fichaPersona, &QPushButton::clicked, this, [this, descarga] { AbrePersona(descarga); });
        p.nuevaPersona = boton(QStringLiteral("+"), QStringLiteral("Nueva ficha de cliente"), QStringLiteral("btnNuevaPersona"));
        connect(p.nuevaPersona, &QPushButton::clicked, this, [this, descarga] { NuevaPersona(descarga); });
        auto* fila = new QHBoxLayout;
        fila->addWidget(p.persona, 1);
        fila->addWidget(p.fichaPersona);
        fila->addWidget(p.nuevaPersona);
        auto* etiqueta = new QLabel(descarga ? QStringLiteral("Consignatario:") : QStringLiteral("Remitente:"), p.grupo);
        f->addRow(etiqueta, fila);
        // The person row is hidden when the company does not use it, yet its widgets exist and
        // stay bound.
        const bool ver = dm_.Empresa().EmpresaViajeLineaRemitente;
        for (QWidget* w : {static_cast<QWidget*>(etiqueta), static_cast<QWidget*>(p.persona), static_cast<QWidget*>(p.fichaPersona),
                           static_cast<QWidget*>(p.nuevaPersona)})
            w->setVisible(ver);
    }
    p.empresa = texto(QStringLiteral("Empresa:"), descarga ? "NOMBREEMPDESCARGA" : "NOMBREEMPCARGADESCARGA", 250);
    p.nueva = boton(QStringLiteral("Nueva"), QStringLiteral("Añadir un registro de empresa de carga/descarga"), QStringLiteral("btnNuevaEmpresa"));
    p.localizar = boton(QStringLiteral("Localizar"), QStringLiteral("Localizar empresa de carga/descarga"), QStringLiteral("btnLocalizar"));
    p.copiaCliente = boton(QStringLiteral("Cliente"),
                           descarga ? QStringLiteral("Copiar los datos del cliente como lugar de descarga")
                                    : QStringLiteral("Copiar los datos del cliente como lugar de carga"),
                           QStringLiteral("btnCopiarCliente"));
    {
        auto* botones = new QHBoxLayout;
        botones->addWidget(p.nueva);
        botones->addWidget(p.localizar);
        botones->addWidget(p.copiaCliente);
        botones->addStretch();
        f->addRow(QString(), botones);
    }
    // The side is captured by value because these handlers run long after this function has
    // returned.
    connect(p.nueva, &QPushButton::clicked, this, [this, descarga] { NuevaEmpresa(descarga); });
    connect(p.localizar, &QPushButton::clicked, this, [this, descarga] { LocalizaEmpresa(descarga); });
    connect(p.copiaCliente, &QPushButton::clicked, this, [this, descarga] { CopiaCliente(descarga); });
    p.delegacion = texto(QStringLiteral("Delegación:"), descarga ? "DELEGACIONDESCARGA" : "DELEGACIONEMPCARGADESCARGA", 250);
    p.direccion = texto(QStringLiteral("Dirección:"), descarga ? "DIRECCIONDESCARGA" : "DIRECCIONEMPCARGADESCARGA", 250);
    p.telefono = texto(QStringLiteral("Teléfono:"), descarga ? "TELEFONODESCARGA" : "TELEFONOEMPRESADECARGA", 50);
    p.nif = texto(QStringLiteral("NIF/CIF:"), descarga ? "NIFDESCARGA" : "CIFEMPCARGADESCARGA", 50);
    p.horario = texto(QStringLiteral("Horario:"), descarga ? "HORARIODESCARGA" : "HORARIOEMPCARGADESCARGA", 250);
    p.referencia = texto(descarga ? QStringLiteral("Ref. desc. cliente:") : QStringLiteral("Ref. carga cliente:"),
                         descarga ? "REFERENCIADESCARGA" : "ORDENDELCLIENTE", 250);
    // Made by hand because the helper above only creates text editors; it is named and bound in
    // the same manner.
    p.fecha = new QDateTimeEdit(p.grupo);
    p.fecha->setObjectName(descarga ? QStringLiteral("FECHAESTIMADADESCARGA") : QStringLiteral("FECHAESTIMADA"));
    p.fecha->setCalendarPopup(true);
    p.fecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    f->addRow(QStringLiteral("Fecha y hora:"), p.fecha);
    campos_.bind(p.fecha, descarga ? QStringLiteral("FECHAESTIMADADESCARGA") : QStringLiteral("FECHAESTIMADA"));
    p.pais = texto(QStringLiteral("País:"), descarga ? "PAISDESCARGA" : "PAISEMPCARGADESCARGA", 250);
    p.codPostal = texto(QStringLiteral("C. P.:"), descarga ? "CODPOSTALDESCARGA" : "CODPOSTALEMPCARGADESCARGA", 20);
    p.provincia = texto(QStringLiteral("Prov.:"), descarga ? "PROVINCIADESCARGA" : "PROVINCIAEMPCARGADESCARGA", 250);
    p.localidad = texto(QStringLiteral("Localidad:"), descarga ? "LOCALIDADDESCARGA" : "LOCALIDADEMPCARGADESCARGA", 250);
    return p;
}

// Reacts to a company chosen or dropped on one side. It records the code, opens or closes the
// branches and addresses that depend on it, and rebuilds the suggestions.
void TframeLugaresLinea::empresaCambiada(bool descarga, const QVariant& codigo)
{
    // An invalid or null code becomes 0, meaning a company that is not in the catalogue. The lists
    // that depend on it are then closed, so the previous company's branches are no longer offered.
    const int c = codigo.isValid() && !codigo.isNull() ? codigo.toInt() : 0;
    (descarga ? codigoDescarga_ : codigoCarga_) = c;
    if (c > 0) dm_.AbreLocalidadesEmpresaCarga(descarga, c);
    else (descarga ? dm_.EmpDescargaLocalidades() : dm_.EmpCargaDescargaLocalidades()).close();
    // The addresses follow the branch the company brought (or none).
    if (c > 0)
        dm_.AbreDireccionesEmpresaCarga(descarga, c,
                                        dm_.Lineas().asString(descarga ? QStringLiteral("DELEGACIONDESCARGA") : QStringLiteral("DELEGACIONEMPCARGADESCARGA")));
    else (descarga ? dm_.EmpDescargaDirecciones() : dm_.EmpCargaDescargaDirecciones()).close();
    refrescaListas();
}

// Rebuilds every suggestion from the record sets and the two codes. It changes what is offered and
// not what the fields contain, so it can be called after any change.
void TframeLugaresLinea::refrescaListas()
{
    ofrece(carga.empresa, textos(dm_.EmpCargaDescarga(), QStringLiteral("NOMBRE")));
    ofrece(descarga.empresa, textos(dm_.EmpDescarga(), QStringLiteral("NOMBRE")));
    // Checks the code as well as the record set, so a list still open from an earlier company
    // offers nothing once the code is 0.
    auto lista = [](db::RecordSet& r, int codigo, const QString& campo) { return codigo > 0 ? textos(r, campo) : QStringList(); };
    const QStringList delegacionesCarga = lista(dm_.EmpCargaDescargaLocalidades(), codigoCarga_, QStringLiteral("DELEGACION"));
    const QStringList delegacionesDescarga = lista(dm_.EmpDescargaLocalidades(), codigoDescarga_, QStringLiteral("DELEGACION"));
    ofrece(carga.delegacion, delegacionesCarga);
    ofrece(descarga.delegacion, delegacionesDescarga);
    // The town: the company's places once one is chosen, else the company's towns.
    ofrece(carga.localidad, codigoCarga_ > 0 ? delegacionesCarga : poblaciones_);
    // With a company chosen the towns offered are its branches, even when it has none; the general
    // town list returns when the code goes back to 0.
    ofrece(descarga.localidad, codigoDescarga_ > 0 ? delegacionesDescarga : poblaciones_);
    ofrece(carga.direccion, lista(dm_.EmpCargaDescargaDirecciones(), codigoCarga_, QStringLiteral("DIRECOMPPOL")));
    ofrece(carga.telefono, lista(dm_.EmpCargaDescargaDirecciones(), codigoCarga_, QStringLiteral("TELEFONO")));
    ofrece(descarga.direccion, lista(dm_.EmpDescargaDirecciones(), codigoDescarga_, QStringLiteral("DIRECOMP")));
    ofrece(descarga.telefono, lista(dm_.EmpDescargaDirecciones(), codigoDescarga_, QStringLiteral("TELEFONO")));
}

QStringList TframeLugaresLinea::Opciones(const QLineEdit* editor) const
{
    // An editor that has not been through ofrece has no completer and gives an empty list.
    if (!editor || !editor->completer()) return {};
    return static_cast<QStringListModel*>(editor->completer()->model())->stringList();
}

// Creates a catalogue company from the name typed in the line and puts it into the line. Returns
// its code, or 0 when storing fails or nothing is created.
int TframeLugaresLinea::NuevaEmpresa(bool descarga)
{
    const QString campo = descarga ? QStringLiteral("NOMBREEMPDESCARGA") : QStringLiteral("NOMBREEMPCARGADESCARGA");
    // Stores the pending edits first, because the name passed to the new record is read from the
    // line and not from the editor.
    if (!campos_.store()) return 0;
    db::RecordSet& l = dm_.Lineas();
    masterdata::TfrmEmpCargaDescarga e(dm_.Sesion(), nullptr, this);
    // When ejecuta is set it takes over showing the window, as it does for the search dialogs of
    // this panel.
    if (ejecuta) e.muestra = ejecuta;
    const int codigo = e.Nuevo(true, l.asString(campo));
    if (codigo <= 0) return 0;
    // Listed among the customer's places when only those are shown.
    const int cliente = int(dm_.Viajes().asInt(QStringLiteral("CODCLIENTE")));
    // With the filter on, a new company without a link to the customer would be missing from the
    // list read just below. The link is committed before that read, and the MATCHING clause keeps
    // a repeated one from adding a second row.
    if (verSoloCliente->isChecked() && cliente > 0) {
        db::Transaction t(dm_.Sesion().Conexion());
        db::Query q(t, QStringLiteral("UPDATE OR INSERT INTO CLIENTEEMPRESADECARGA (EMPRESA, IDCLIENTE, IDEMPRESADECARGA) VALUES (:E, :C, :D) "
                                      "MATCHING (EMPRESA, IDCLIENTE, IDEMPRESADECARGA)"));
        q.bind(QStringLiteral("E"), empresaClientes(dm_)).bind(QStringLiteral("C"), cliente).bind(QStringLiteral("D"), codigo).execute();
        q.close();
        t.commit();
    }
    // Read again before the name is written, so the lists already hold the new company when the
    // line changes.
    dm_.RefrescarEmpresasDeCarga();
    // Opens the line for editing only from Browse; a line already being edited or inserted keeps
    // its pending changes.
    if (l.state() == db::RecordSet::State::Browse) l.edit();
    // Uses the name as finally saved in the window, which may differ from the one typed at first.
    l.setValue(campo, e.ResNombre);
    refrescaListas();
    return codigo;
}

// Lets the user search for a company and branch, turns the codes chosen into names and writes
// those into the line. Returns false, with no company written, when the search is cancelled or the
// company cannot be found.
bool TframeLugaresLinea::LocalizaEmpresa(bool descarga)
{
    if (!campos_.store()) return false;
    masterdata::TfrmEmpCargaDescargaBusqueda b(dm_.Sesion(), this);
    const int r = ejecuta ? ejecuta(b) : b.exec();
    if (r != QDialog::Accepted || b.CodEmpresa <= 0) return false;
    QString nombre, delegacion;
    {
        db::Transaction t(dm_.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // The branch comes from a subquery, so a company without the branch code chosen still
        // gives its row and name.
        db::Query q(t, QStringLiteral("SELECT E.NOMBRE, (SELECT D.DELEGACION FROM EMPCARGADESCARGADIRECCIONES D WHERE D.EMPRESA = E.EMPRESA "
                                      "AND D.CODEMPRESA = E.CODIGO AND D.CODDIRECCION = :D) FROM EMPCARGADESCARGA E "
                                      "WHERE E.EMPRESA = :E AND E.CODIGO = :C"));
        q.bind(QStringLiteral("E"), dm_.Sesion().EmpresaCodigo()).bind(QStringLiteral("C"), b.CodEmpresa).bind(QStringLiteral("D"), b.CodDelegacion);
        q.execute();
        if (q.next()) {
            nombre = q.field(0).asString();
            delegacion = q.field(1).asString();
        }
        q.close();
        t.commit();
    }
    if (nombre.isEmpty()) return false;
    db::RecordSet& l = dm_.Lineas();
    if (l.state() == db::RecordSet::State::Browse) l.edit();
    // The name brings the company's data through the line's rules; then its branch.
    l.setValue(descarga ? QStringLiteral("NOMBREEMPDESCARGA") : QStringLiteral("NOMBREEMPCARGADESCARGA"), nombre);
    // A blank branch is not written, which leaves the one the company's name may have brought.
    if (!delegacion.trimmed().isEmpty())
        l.setValue(descarga ? QStringLiteral("DELEGACIONDESCARGA") : QStringLiteral("DELEGACIONEMPCARGADESCARGA"), delegacion);
    return true;
}

// Copies the address of the trip's customer into one side of the line. Needs a trip with a
// customer; without one, or when the customer has no address row, it returns false and copies
// nothing.
bool TframeLugaresLinea::CopiaCliente(bool descarga)
{
    db::RecordSet& v = dm_.Viajes();
    if (!campos_.store() || !v.isOpen() || v.isEmpty() || v.isNull(QStringLiteral("CODCLIENTE"))) return false;
    db::RecordSet& c = dm_.ClienteDirCarga();
    dm_.AbreClienteDirCarga(int(v.asInt(QStringLiteral("CODCLIENTE"))));
    // The record set is closed on this path too, so it does not stay open between calls.
    if (c.isEmpty()) {
        c.close();
        return false;
    }
    db::RecordSet& l = dm_.Lineas();
    if (l.state() == db::RecordSet::State::Browse) l.edit();
    // Pairs of line field and customer field. The name goes first because it can bring a catalogue
    // company's data through the line's rules; the fields that follow then overwrite that data
    // with the customer's.
    const QList<std::pair<const char*, const char*>> carga = {
        {"NOMBREEMPCARGADESCARGA", "NOMBRE"},        {"CIFEMPCARGADESCARGA", "NIF"},       {"DIRECCIONEMPCARGADESCARGA", "DIRECCIONPOSTAL"},
        {"CODPOSTALEMPCARGADESCARGA", "CODPOSTAL"},  {"LOCALIDADEMPCARGADESCARGA", "LOCALIDAD"},
        {"PROVINCIAEMPCARGADESCARGA", "PROVINCIA"},  {"PAISEMPCARGADESCARGA", "PAISNOMBRE"}, {"TELEFONOEMPRESADECARGA", "TELEFONO"}};
    const QList<std::pair<const char*, const char*>> desc = {
        {"NOMBREEMPDESCARGA", "NOMBRE"},        {"NIFDESCARGA", "NIF"},             {"DIRECCIONDESCARGA", "DIRECCIONPOSTAL"},
        {"CODPOSTALDESCARGA", "CODPOSTAL"},     {"LOCALIDADDESCARGA", "LOCALIDAD"}, {"PROVINCIADESCARGA", "PROVINCIA"},
        {"PAISDESCARGA", "PAISNOMBRE"},         {"TELEFONODESCARGA", "TELEFONO"}};
    for (const auto& [destino, origen] : descarga ? desc : carga) {
        const QString texto = c.asString(QString::fromLatin1(origen)).trimmed();
        // A blank value is written as null, so it clears what the previous place had left there: a
        // customer without a telephone empties the telephone field.
        l.setValue(QString::fromLatin1(destino), texto.isEmpty() ? QVariant() : QVariant(texto));
    }
    // The branch belonged to the former company and has no counterpart in the customer's data.
    l.setValue(descarga ? QStringLiteral("DELEGACIONDESCARGA") : QStringLiteral("DELEGACIONEMPCARGADESCARGA"), QVariant());
    c.close();
    return true;
}

// Lets the user search for a customer and sets it as sender or consignee. Returns false and leaves
// the line as it was when the search is cancelled or gives no code.
bool TframeLugaresLinea::BuscaPersona(bool descarga)
{
    masterdata::TDMClientes modulo(dm_.Sesion());
    masterdata::TfrmClienteBusqueda b(modulo, this);
    const int r = ejecuta ? ejecuta(b) : b.exec();
    if (r != QDialog::Accepted || b.Codigo <= 0) return false;
    widgets::TVelEditComboButton* p = descarga ? this->descarga.persona : carga.persona;
    p->SetValue(QString::number(b.Codigo));
    // SetValue changes the box; this call passes the value on to the line.
    p->UpdateRecord();
    return true;
}

bool TframeLugaresLinea::AbrePersona(bool descarga)
{
    const QString campo = descarga ? QStringLiteral("CONSIGNATARIO") : QStringLiteral("REMITENTE");
    // Makes the line hold the person shown in the box before its code is read.
    campos_.store();
    db::RecordSet& l = dm_.Lineas();
    // Gives up when no person is set or a customer window is already open, so the same customer is
    // not edited in two windows.
    if (l.isNull(campo) || widgets::openWindow(QStringLiteral("frmCliente"))) return false;
    masterdata::TfrmCliente f(dm_.Sesion(), nullptr, this);
    // The window lives on the stack. If it deleted itself on closing, it would be destroyed twice.
    f.setAttribute(Qt::WA_DeleteOnClose, false);
    f.ModificaCliente(int(l.asInt(campo)), true);
    return true;
}

// Creates a customer and sets it as sender or consignee. Returns false when a customer window is
// already open or no customer was saved.
bool TframeLugaresLinea::NuevaPersona(bool descarga)
{
    if (widgets::openWindow(QStringLiteral("frmCliente"))) return false;
    campos_.store();
    masterdata::TfrmCliente f(dm_.Sesion(), nullptr, this);
    f.setAttribute(Qt::WA_DeleteOnClose, false);
    if (!f.NuevoCliente(true) || f.ResCodigo <= 0) return false;
    // The lookup list must contain the new customer before its code is set, or the box would have
    // no name to show for it.
    dm_.RefrescarClientes();
    widgets::TVelEditComboButton* p = descarga ? this->descarga.persona : carga.persona;
    p->SetValue(QString::number(f.ResCodigo));
    p->UpdateRecord();
    return true;
}

void TframeLugaresLinea::Bloquea(bool bloqueado)
{
    // Disabling a group box disables everything inside it, including the buttons that open a
    // customer's record.
    for (QWidget* w : {static_cast<QWidget*>(carga.grupo), static_cast<QWidget*>(descarga.grupo), static_cast<QWidget*>(verSoloCliente)})
        w->setEnabled(!bloqueado);
}

// ---------------------------------------------------------------- tariffs

TframeTarifasLinea::TframeTarifasLinea(TDMViajes& dm, QWidget* parent) : QWidget(parent), dm_(dm)
{
    setObjectName(QStringLiteral("frameTarifasLinea"));
    // The panel has its own tariff module, so moving through tariffs here does not disturb other
    // windows.
    modulo_ = std::make_unique<masterdata::TDMTarifas>(dm.Sesion().Conexion(), masterdata::TipoTitular::Cliente);
    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(new QLabel(QStringLiteral("Tarifas disponibles:"), this));
    tarifas = new QComboBox(this);
    tarifas->setObjectName(QStringLiteral("dblcTarifas"));
    tarifas->setMaximumWidth(500);
    arriba->addWidget(tarifas, 1);
    soloActivas = new QCheckBox(QStringLiteral("Ver sólo las activas"), this);
    soloActivas->setChecked(true);
    arriba->addWidget(soloActivas);
    todo->addLayout(arriba);
    pila_ = new QStackedWidget(this);
    pila_->setObjectName(QStringLiteral("pnlTarifas"));
    pila_->setMinimumHeight(110);
    todo->addWidget(pila_, 1);

    const TAjustesEmpresa& e = dm.Empresa();
    struct Tipo {
        MetodoTarifa metodo;
        const char* nombre;
        QList<std::pair<const char*, const char*>> columnas;
    };
    // One entry per pricing method with its own columns. The name is compared with the line's
    // TIPOTARIFA in MuestraTipo and is part of the grid's object name, so it is not just a
    // caption.
    const QList<Tipo> tipos = {
        {MetodoTarifa::Kilometraje, "Kilometraje", {{"KMINICIO", "Desde Km."}, {"KMFINAL", "Hasta Km."}}},
        {MetodoTarifa::Trayecto, "Trayecto", {{"ORIGEN", "Origen"}, {"DESTINO", "Destino"}}},
        {MetodoTarifa::Concepto, "Concepto", {{"CONCEPTO", "Concepto"}}},
        {MetodoTarifa::Peso, "Peso", {{"PESOINICIO", "Desde"}, {"PESOFINAL", "Hasta"}, {"UNITARIO", "Unitario"}}},
        {MetodoTarifa::Bultos, "Bultos", {{"BULTOSINICIO", "Desde"}, {"BULTOSFINAL", "Hasta"}, {"UNITARIO", "Unitario"}}},
        {MetodoTarifa::Metros, "Metros", {{"METROSINICIO", "Desde"}, {"METROSFINAL", "Hasta"}, {"UNITARIO", "Unitario"}}},
    };
    for (const Tipo& t : tipos) {
        Pagina p{t.metodo, QString::fromLatin1(t.nombre), {}, nullptr};
        db::RecordSet& l = modulo_->Lineas(t.metodo);
        for (const auto& [campo, titulo] : t.columnas) {
            p.visibles << QString::fromLatin1(campo);
            l.setLabel(QString::fromLatin1(campo), QString::fromUtf8(titulo));
        }
        // Only the company's price columns, captioned by their titles.
        for (int n = 1; n <= masterdata::kPreciosTarifa && n <= e.EmpresaColumnasTarifas; ++n) p.visibles << masterdata::ColumnaPrecio(n);
        // One grid per method on the stack, each bound to that method's lines. They exist from the
        // start, and changing the line's tariff type only switches pages.
        p.grid = new widgets::GridView(pila_);
        p.grid->setObjectName(QStringLiteral("cxvwTarifa") + p.tipoTarifa);
        p.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        p.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        p.grid->setSelectionMode(QAbstractItemView::SingleSelection);
        p.grid->setRecords(&l);
        // A copy for the handlers, since the loop variable is gone by the time they run.
        const MetodoTarifa m = t.metodo;
        connect(p.grid, &QAbstractItemView::doubleClicked, this, [this, m](const QModelIndex& i) { Aplica(m, i); });
        // Hidden columns and captions are applied again each time the lines are opened.
        connect(&l, &db::RecordSet::opened, this, [this, m] { columnas(m); });
        pila_->addWidget(p.grid);
        paginas_.append(p);
    }
    connect(soloActivas, &QCheckBox::clicked, this, [this] { RefrescarTarifas(); });
    // This signal also comes when code changes the index, which is why RefrescarTarifas blocks it
    // while refilling the box.
    connect(tarifas, &QComboBox::currentIndexChanged, this, [this](int i) { eligeCabecera(i); });
    // Has to follow the loop above: selecting a tariff goes through paginas_ to arrange the
    // columns.
    RefrescarTarifas();
    MuestraTipo(dm.Lineas().asString(QStringLiteral("TIPOTARIFA")));
}

TframeTarifasLinea::~TframeTarifasLinea()
{
    // The grids go before the tariff module whose record sets they show.
    for (Pagina& p : paginas_) {
        // Left to Qt, the grids would be deleted by the base class destructor, which runs after
        // the members, modulo_ among them, are gone.
        delete p.grid;
        p.grid = nullptr;
    }
}

// Gives null for a method without a page, so callers must check.
widgets::GridView* TframeTarifasLinea::Grid(MetodoTarifa m) const
{
    for (const Pagina& p : paginas_)
        if (p.metodo == m) return p.grid;
    return nullptr;
}

widgets::GridView* TframeTarifasLinea::GridVisible() const
{
    // Asks isHidden and not isVisible, because a stack inside a window not yet shown is not
    // visible although its page is already the chosen one.
    return !pila_->isHidden() ? qobject_cast<widgets::GridView*>(pila_->currentWidget()) : nullptr;
}

// Arranges one method's grid: hides the fields outside its list and captions the price columns
// with the company's titles.
void TframeTarifasLinea::columnas(MetodoTarifa m)
{
    const TAjustesEmpresa& e = dm_.Empresa();
    for (Pagina& p : paginas_) {
        if (p.metodo != m) continue;
        db::RecordSet& l = modulo_->Lineas(m);
        for (int c = 0; c < l.fieldCount(); ++c) {
            const QString campo = l.fieldDef(c).name.toUpper();
            p.grid->setColumnHidden(c, !p.visibles.contains(campo));
            if (campo.startsWith(QLatin1String("IMPORTE"))) {
                // Gets the price number from the field name: IMPORTE is 1 and IMPORTE3 gives 3
                // from the text after the seventh letter. A suffix that is not a number gives 0
                // and the caption stays as it was.
                const int n = campo == QLatin1String("IMPORTE") ? 1 : campo.mid(7).toInt();
                if (n >= 1 && n <= masterdata::kPreciosTarifa && !e.TituloTarifa[size_t(n)].isEmpty())
                    p.grid->model()->setHeaderData(c, Qt::Horizontal, e.TituloTarifa[size_t(n)], Qt::DisplayRole);
            }
        }
    }
}

// Lists the customer's tariffs that suit the trip and selects one. Run it again after the trip's
// customer or branch changes, as it reads both from the trip only here.
void TframeTarifasLinea::RefrescarTarifas()
{
    // Remembers the tariff by its id, since its position may change when the list is filled again;
    // 0 means none was selected.
    const int anterior = tarifas->currentData().toInt();
    const db::RecordSet& v = dm_.Viajes();
    modulo_->AbreTarifas(empresaClientes(dm_), int(v.asInt(QStringLiteral("CODCLIENTE"))));
    db::RecordSet& c = modulo_->Cabeceras();
    const QDate hoy = reloj::hoy();
    const int delegacion = int(v.asInt(QStringLiteral("DELEGACION")));
    // Without this, clearing and filling the box would select tariffs from a half-built list.
    QSignalBlocker bloqueo(tarifas);
    tarifas->clear();
    for (int i = 0; i < c.rowCount(); ++i) {
        auto valor = [&](const char* campo) { return c.valueAt(i, c.fieldIndex(QString::fromLatin1(campo))); };
        const QDate inicio = valor("FECHAINICIO").toDate(), fin = valor("FECHAFIN").toDate();
        // Both end days count as active: a tariff from 1 January to 31 March is listed on 31 March
        // and not on 1 April. One that lacks either date is not taken as active.
        if (soloActivas->isChecked() && !(inicio.isValid() && fin.isValid() && inicio <= hoy && hoy <= fin)) continue;
        const QVariant d = valor("IDDELEGACION");
        // A tariff without a branch suits any trip, and a trip without a branch sees the tariffs
        // of all of them. Otherwise the two must be equal.
        if (delegacion > 0 && d.isValid() && !d.isNull() && d.toInt() != delegacion) continue;
        tarifas->addItem(valor("DESCRIPCION").toString(), valor("IDTARIFA").toInt());
    }
    // Keeps the former tariff if it is still listed, else takes the first; an empty list leaves
    // -1.
    int indice = anterior > 0 ? tarifas->findData(anterior) : -1;
    if (indice < 0 && tarifas->count() > 0) indice = 0;
    tarifas->setCurrentIndex(indice);
    bloqueo.unblock();
    // Called directly because the signal was blocked. It also covers an unchanged index, for which
    // Qt would send no signal.
    eligeCabecera(indice);
}

void TframeTarifasLinea::eligeCabecera(int indice)
{
    if (indice >= 0) {
        // Finds the header by id and not by position, because the filters make the box's rows
        // differ from those of the record set.
        modulo_->Cabeceras().locate({{QStringLiteral("IDTARIFA"), tarifas->itemData(indice)}});
    } else {
        // No header listed: empty grids.
        for (Pagina& p : paginas_) modulo_->Lineas(p.metodo).close();
    }
    for (Pagina& p : paginas_) columnas(p.metodo);
}

// Shows the grid of the line's tariff type. A type that matches no page exactly, an empty one
// included, hides the stack, and GridVisible then gives null.
void TframeTarifasLinea::MuestraTipo(const QString& tipoTarifa)
{
    for (const Pagina& p : paginas_)
        if (p.tipoTarifa == tipoTarifa) {
            pila_->setCurrentWidget(p.grid);
            pila_->setVisible(true);
            return;
        }
    pila_->setVisible(false);
}

// Applies the double-clicked row to the line: the row picks the tariff line and the column picks
// which of its prices is used. Returns false, with the line unchanged, when the panel is locked or
// the row cannot be resolved.
bool TframeTarifasLinea::Aplica(MetodoTarifa m, const QModelIndex& indice)
{
    if (bloqueado_ || !indice.isValid()) return false;
    widgets::GridView* g = Grid(m);
    db::RecordSet& l = modulo_->Lineas(m);
    // The row seen is translated into the record's row, as the grid's order may differ from that
    // of the record set.
    const int fila = g ? g->recordRowAt(indice.row()) : -1;
    if (fila < 0 || fila >= l.rowCount() || !l.moveTo(fila)) return false;
    const QString nombre = indice.column() < l.fieldCount() ? l.fieldDef(indice.column()).name.toUpper() : QString();
    // A click on IMPORTE3 uses that price; a click on any other kind of column, such as KMINICIO,
    // falls back to the first price, IMPORTE.
    const QString campo = nombre.startsWith(QLatin1String("IMPORTE")) ? nombre : QStringLiteral("IMPORTE");
    // Records in the trip module which price column was chosen, before the valuation runs with
    // that same column.
    dm_.CampoTarifa = campo;
    // Relies on the row having been made current by moveTo above, since it receives the record set
    // and not a row number.
    TReglasViaje::De(dm_).Valoracion().AplicaLineaTarifa(m, l, campo);
    return true;
}

void TframeTarifasLinea::Bloquea(bool bloqueado)
{
    // The grids stay enabled so that the prices can still be consulted; this flag is what makes
    // Aplica ignore double clicks.
    bloqueado_ = bloqueado;
    tarifas->setEnabled(!bloqueado);
    soloActivas->setEnabled(!bloqueado);
}

} // namespace trips
