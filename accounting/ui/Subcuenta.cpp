/*
 * Runs a data-entry dialog over a one-row, in-memory record: the constructor declares its fields,
 * loads the choice lists and binds the controls, and change hooks then keep dependent fields in
 * step. Nueva and Modifica build the window, fill the row and show it. On saving, the row is read
 * into a RegistroSubcuenta and handed to the sub-accounts module, and guardado_ takes the code
 * once the module has accepted it. Controls and record hold separate copies, so code that reads
 * the record on the user's behalf stores the controls first, and code that fills it loads them
 * afterwards.
 */
#include "accounting/ui/Subcuenta.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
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

// The function-local static is one hook for the whole process: a function set through
// EstableceMuestra serves every window shown afterwards by Nueva or Modifica until it is replaced,
// and an empty one brings back exec().
std::function<int(TFrmSubcuenta&)>& Muestra()
{
    static std::function<int(TFrmSubcuenta&)> muestra;
    return muestra;
}

// Looks at the prefix alone: 43000012 matches through "430", 43100001 does not, and an empty code
// gives false.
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
    // Unchanged marks the rows as data already there, not as additions waiting to be saved.
    r.appendRows(todas, db::RecordSet::RowStatus::Unchanged);
}

// Takes column 0 as the value and column 1 as the text, in the order the SQL gives. With
// conEmpresa the SQL must contain both :EMP and :EJ, because both are bound; the provinces query
// has neither and passes false.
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
        // The empty text tells the window to stay open without a second message.
        throw db::Refused(QString());
    } catch (const db::Error&) {
        // Passed on unchanged, so that handleSaveError can still recognise a unique violation.
        throw;
    } catch (const EVelmora& e) {
        throw db::Refused(e.message());
    }
}

} // namespace

void TFrmSubcuenta::EstableceMuestra(std::function<int(TFrmSubcuenta&)> muestra) { Muestra() = std::move(muestra); }

// The order of the steps matters. The record and the choice lists need their fields and rows
// before controls are bound to them, and the change hooks come last, because codigoCambiado writes
// to cuentaNombre and codigoEnlace, which must exist by then.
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
    // The names double as column names: Modifica builds its SELECT on SUBCUENTAS from them, so a
    // field that is no column of that table would break the query. CODIGO has to stay first, since
    // Modifica takes the code from the front of the row it read.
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
    // Copied by value into the lambda, so the completion keeps the level that was in force when
    // the window was built.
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
    {
        db::Transaction& t = general_.Lectura();
        db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE, IVAS, IVAR, REQS, REQR, OTRS, OTRR FROM TIPOOPERACION ORDER BY NOMBRE"));
        q.execute();
        // Follows the column order of the SELECT from its third column on: i = 0 reads IVAS in
        // column 2 and i = 5 reads OTRR in column 7. Both lists must change together. A null flag
        // counts as not set.
        const QStringList marcas{QStringLiteral("IVAS"), QStringLiteral("IVAR"), QStringLiteral("REQS"),
                                 QStringLiteral("REQR"), QStringLiteral("OTRS"), QStringLiteral("OTRR")};
        QList<QPair<QVariant, QString>> filas;
        while (q.next()) {
            TipoOperacion tipo{q.field(0).asVariant(), q.field(1).asString(), {}};
            for (int i = 0; i < marcas.size(); ++i)
                if (!q.field(2 + i).isNull() && q.field(2 + i).asInt() == 1) tipo.marcas << marcas.at(i);
            filas.append({tipo.codigo, tipo.nombre});
            todosTipos_.append(tipo);
        }
        Lista(tipos_, filas);
    }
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
    provincia = addChoice(QStringLiteral("Provincia:"), QStringLiteral("PROVINCIACODIGO"), provincias_, QStringLiteral("VALOR"),
              QStringLiteral("TEXTO"));
    camposEnlace << addText(QStringLiteral("Teléfono:"), QStringLiteral("TELEFONO"), 15);
    addText(QStringLiteral("País:"), QStringLiteral("PAIS"), 2);
    addMoney(QStringLiteral("Porcentaje:"), QStringLiteral("PORCENTAJE"), 2);
    addCheck(QStringLiteral("Utilizar al crear asientos"), QStringLiteral("CALCPORCENTAJE"));
    utilidad = addChoice(QStringLiteral("Clase de IVA:"), QStringLiteral("UTILIDAD"), utilidades_, QStringLiteral("VALOR"),
              QStringLiteral("TEXTO"));
    tipoOperacion = addChoice(QStringLiteral("Tipo operación:"), QStringLiteral("TIPOOPERACION"), tipos_, QStringLiteral("VALOR"),
              QStringLiteral("TEXTO"));
    nivel1 = addChoice(QStringLiteral("Nivel analítico 1:"), QStringLiteral("NIVEL1"), niveles_, QStringLiteral("VALOR"),
              QStringLiteral("TEXTO"));
    addCheck(QStringLiteral("Incluir en modelo 347"), QStringLiteral("INCLUIR347"));
    addCheck(QStringLiteral("Compensación REAGYP"), QStringLiteral("REAGYP"));
    addText(QStringLiteral("Observaciones:"), QStringLiteral("OBSERVACIONES"), 2000);

    // Backspace empties the three lists (Delete too, as in every window).
    for (QComboBox* lista : {provincia, tipoOperacion, nivel1}) {
        lista->installEventFilter(this);
        fields().clearOnDelete(lista);
    }

    registro_.onChange(QStringLiteral("CODIGO"), [this](db::RecordSet&) { codigoCambiado(); });
    registro_.onChange(QStringLiteral("CODIGOENLACE"), [this](db::RecordSet&) { enlaceCambiado(); });
    // A utility of its own leaves no operation type behind.
    registro_.onChange(QStringLiteral("UTILIDAD"), [](db::RecordSet& r) {
        // Choosing IVAS, for example, clears the operation type; emptying the utility leaves the
        // type as it was.
        if (!r.asString(QStringLiteral("UTILIDAD")).isEmpty()) r.setValue(QStringLiteral("TIPOOPERACION"), QVariant());
    });
    // Works out the 347 flag from code and country together: 43000012 with ES gives 1, the same
    // code with FR gives 0, and 57200001 with ES gives 0. An emptied country leaves the flag
    // alone.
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
    // Only the prefix counts here, not the country, so whichever of CODIGO and PAIS changes last
    // decides the flag.
    registro_.setValue(QStringLiteral("INCLUIR347"), Empieza347(c) ? 1 : 0);
    cuentaNombre->clear();
    try {
        // The second argument is true for a new sub-account, whose codigoOriginal_ is still empty.
        // A refused code throws before the next line, so the label stays blank from the clear()
        // above.
        subcuentas_->ValidaCodigo(c, !editando_, codigoOriginal_);
        cuentaNombre->setText(subcuentas_->CuentaNombre());
    } catch (const EAbort&) {
        // Already shown; the code is checked again on saving.
    }
    RefrescaReadOnlyEnlace();
}

// Replaces the third party's data with what the module finds for the link code. Without an active
// link, or when the module refuses the code, it returns before writing anything, so the fields
// keep what the user typed.
void TFrmSubcuenta::enlaceCambiado()
{
    if (!subcuentas_->Enlace().EnlaceActivo()) return;
    RegistroSubcuenta r;
    r.codigo = registro_.asString(QStringLiteral("CODIGO"));
    // The description is written back from r further down, so it has to go in first; otherwise a
    // description the module leaves alone would be wiped.
    r.descripcion = registro_.asString(QStringLiteral("DESCRIPCION"));
    try {
        subcuentas_->DatosCodigoEnlace(registro_.asString(QStringLiteral("CODIGOENLACE")), true, r);
    } catch (const EAbort&) {
        return;
    }
    // An empty value is written as null instead of being skipped, so that no detail of a
    // previously linked party stays behind.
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
    // The values went straight into the record; this brings them into the controls.
    fields().load();
}

void TFrmSubcuenta::buscaEnlace()
{
    if (codigoEnlace->isReadOnly()) return;
    // Text still sitting in a control is not in the record yet, and the search takes the code from
    // the record.
    fields().store();
    TFrmLocCodigoEnlace loc(*subcuentas_, this);
    // The search dialog gets the first three characters, "430" for 43000012. If it is cancelled,
    // the record keeps its link code.
    if (loc.Localizar(registro_.asString(QStringLiteral("CODIGO")).left(3))) {
        registro_.setValue(QStringLiteral("CODIGOENLACE"), loc.ResCodigoEnlace);
        fields().load();
    }
}

// Handles two events of the three optional lists. Backspace is consumed, so the combo box does not
// see it; FocusIn only triggers the filtering and then goes on to the base class, because the box
// still needs its normal focus handling.
bool TFrmSubcuenta::eventFilter(QObject* watched, QEvent* event)
{
    auto* lista = qobject_cast<QComboBox*>(watched);
    if (lista && (lista == provincia || lista == tipoOperacion || lista == nivel1)) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
            // The first item is the empty one.
            lista->setCurrentIndex(0);
            return true;
        }
        if (event->type() == QEvent::FocusIn && lista == tipoOperacion) filtraTipos();
    }
    return widgets::EditWindow::eventFilter(watched, event);
}

// Rebuilds the items of the combo box itself and leaves the tipos_ rows as they are. With utility
// IVAS, a type flagged IVAS and OTRS is offered, while one flagged only IVAR is not, unless the
// record already holds it.
void TFrmSubcuenta::filtraTipos()
{
    fields().store();
    const QString util = registro_.asString(QStringLiteral("UTILIDAD"));
    const QVariant actual = registro_.value(QStringLiteral("TIPOOPERACION"));
    QList<QPair<QVariant, QString>> filas{{QVariant(), QString()}};
    for (const TipoOperacion& t : todosTipos_)
        if (util.isEmpty() || t.marcas.contains(util) || (actual.isValid() && !actual.isNull() && t.codigo == actual))
            filas.append({t.codigo, t.nombre});
    // This runs at each focus, so the box is rebuilt only when the offered codes differ in number
    // or order from those it shows.
    bool igual = filas.size() == tipoOperacion->count();
    for (int i = 0; igual && i < filas.size(); ++i) igual = tipoOperacion->itemData(i) == filas.at(i).first;
    if (igual) return;
    // Clearing and refilling moves the current index; without the blocker those moves would be
    // signalled as if the user had picked another type.
    const QSignalBlocker bloqueo(tipoOperacion);
    tipoOperacion->clear();
    for (const auto& f : filas) tipoOperacion->addItem(f.second, f.first);
    // Shows what the record holds again.
    const int i = tipoOperacion->findData(actual);
    // A null type, or one that is not found, falls back to item 0, the empty row.
    tipoOperacion->setCurrentIndex(actual.isValid() && !actual.isNull() && i >= 0 ? i : 0);
}

// Reads from the record, not from the controls. Texts come out trimmed. A null integer stays
// absent for the province and the analytic level, but becomes 0 for the three check boxes.
RegistroSubcuenta TFrmSubcuenta::leeRegistro()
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
    // With a province code, the name from the list replaces the stored text; without one, the
    // PROVINCIA text stays. Columns 0 and 1 are VALOR and TEXTO, as Lista declares them.
    if (r.provinciaCodigo)
        for (int i = 0; i < provincias_.rowCount(); ++i)
            if (provincias_.valueAt(i, 0).toInt() == *r.provinciaCodigo) r.provincia = provincias_.valueAt(i, 1).toString();
    r.telefono = txt("TELEFONO");
    r.pais = txt("PAIS");
    r.calcPorcentaje = entero("CALCPORCENTAJE").value_or(0);
    const QVariant porcentaje = registro_.value(QStringLiteral("PORCENTAJE"));
    // Assigned only when there is a value, so an empty percentage is not turned into 0.00 here.
    if (porcentaje.isValid() && !porcentaje.isNull()) r.porcentaje = registro_.asCurrency(QStringLiteral("PORCENTAJE"));
    r.utilidad = txt("UTILIDAD");
    r.tipoOperacion = txt("TIPOOPERACION");
    r.nivel1 = entero("NIVEL1");
    r.incluir347 = entero("INCLUIR347").value_or(0);
    r.reagyp = entero("REAGYP").value_or(0);
    r.observaciones = txt("OBSERVACIONES");
    return r;
}

// Whatever the module throws leaves before the last line, so guardado_ names a sub-account only
// after a save that went through.
void TFrmSubcuenta::saveRecord()
{
    RegistroSubcuenta r = leeRegistro();
    if (editando_) {
        // Compares with the snapshot Modifica took right after loading, so a value changed and
        // then put back does not count as changed.
        QStringList campos = registro_.changedFields(original_);
        // The province's name goes with its code.
        if (campos.contains(QStringLiteral("PROVINCIACODIGO")) && !campos.contains(QStringLiteral("PROVINCIA"))) {
            campos << QStringLiteral("PROVINCIA");
            // leeRegistro keeps the old name when there is no code, so an emptied province needs
            // its name cleared here, or the old name would be written beside an empty code.
            if (!r.provinciaCodigo) r.provincia.clear();
        }
        // The original code goes along because r.codigo may already be a different one.
        Modulo([&] { subcuentas_->GuardaCambios(codigoOriginal_, r, campos); });
    } else {
        Modulo([&] {
            // Checked again because codigoCambiado swallows a refusal and lets the user carry on
            // with the code.
            subcuentas_->ValidaCodigo(r.codigo, true);
            subcuentas_->GuardaNueva(r);
        });
    }
    guardado_ = r.codigo;
}

// True means the user has been told. False leaves any other database error to the caller.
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
    // Set after INCLUIR347, because the change hook of CODIGO works that flag out from the prefix;
    // in the other order the 0 would overwrite its result.
    if (!codigoInicial.isEmpty()) w.registro_.setValue(QStringLiteral("CODIGO"), codigoInicial);
    w.RefrescaReadOnlyEnlace();
    w.start();
    const int r = Muestra() ? Muestra()(w) : w.exec();
    return r == QDialog::Accepted ? w.guardado_ : QString();
}

bool TFrmSubcuenta::Modifica(TDMGeneral& general, const QString& codigo, QWidget* parent)
{
    TFrmSubcuenta w(general, parent);
    QVariantList fila;
    {
        const db::RecordSet& r = w.registro_;
        // The SELECT lists the record's own fields in their order, so column i of the result
        // belongs to fieldDef(i).
        const QStringList columnas = r.fieldNames();
        db::Transaction& t = general.Lectura();
        db::Query q(t, QStringLiteral("SELECT ") + columnas.join(QStringLiteral(", ")) +
                           QStringLiteral(" FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
        q.bind(QStringLiteral("EMP"), general.contexto().codEmpresa)
            .bind(QStringLiteral("EJ"), general.contexto().ejercicioNumero())
            .bind(QStringLiteral("COD"), codigo)
            .execute();
        if (!q.next()) {
            MensajeAviso(QStringLiteral("No existe ninguna subcuenta con ese código."), true);
            return false;
        }
        for (int i = 0; i < columnas.size(); ++i) {
            const db::Field f = q.field(i);
            // Nulls stay null, so that the later comparison can tell an empty field from a zero;
            // the other values are converted to the type of their field.
            if (f.isNull()) fila << QVariant();
            else if (columnas.at(i) == QStringLiteral("PORCENTAJE")) fila << QVariant::fromValue(f.asCurrency());
            else if (r.fieldDef(i).type == db::FieldType::Integer) fila << QVariant(f.asInt());
            else fila << QVariant(f.asString().trimmed());
        }
    }
    // A stored code that no longer fits is refused before any edit.
    try {
        // The account name shown below also rests on this call: the CODIGO hook, which fills the
        // label during editing, is switched off while the row is loaded.
        w.subcuentas_->ValidaCodigo(fila.front().toString(), false, fila.front().toString());
    } catch (const EAbort&) {
        return false;
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return false;
    }
    {
        // With the hooks on, loading would apply the entry rules to stored data, recomputing
        // INCLUIR347 and fetching the linked party over the saved values. The scope ends before
        // start(), so the rules work again for the user.
        const db::RecordSet::HooksOff sinReglas(w.registro_);
        w.registro_.appendRows({fila}, db::RecordSet::RowStatus::Unchanged);
        w.registro_.first();
        w.registro_.edit();
    }
    w.editando_ = true;
    w.codigoOriginal_ = fila.front().toString();
    // Taken once the row is loaded and before the user can touch it, since saveRecord finds the
    // changed fields by comparing with it.
    w.original_ = w.registro_.snapshot();
    w.cuentaNombre->setText(w.subcuentas_->CuentaNombre());
    w.RefrescaReadOnlyEnlace();
    w.start();
    const int res = Muestra() ? Muestra()(w) : w.exec();
    // An accepted dialog is not enough, because a display hook can answer Accepted without saving;
    // guardado_ shows that saveRecord got to its end.
    return res == QDialog::Accepted && !w.guardado_.isEmpty();
}
