/*
 * Edits one accounting entry in memory and writes it back as a whole. NuevoAsiento or AbreAsiento
 * prepares the header; lines are then started with NuevaPartida or EditaPartida, filled through
 * the Asigna methods and closed by PostPartida, which checks them and calls enlaza to link bases
 * with their tax, withholding and counterpart lines. Links and analytic rows refer to line codes,
 * so codes stay put while places change. The running base totals feed the percentage amounts.
 * GuardaAsiento stores header, lines and analytic rows in one transaction, while EliminaAsiento
 * works directly on stored entries.
 */
#include "ledgrid/DModAsientos.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QSet>
#include <algorithm>

#include "base/Excepciones.h"
#include "core/Enganches.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/DModSubcuentas.h"
#include "ledgrid/ELedgrid.h"
#include "ledgrid/FicheroEnlace.h"
#include "ledgrid/General.h"
#include "ledgrid/MensajesLedgrid.h"
#include "ledgrid/UtilidadesLedgrid.h"
#include "base/Reloj.h"

Q_DECLARE_LOGGING_CATEGORY(lcLedgrid)

namespace {


bool Empieza(const QString& s, std::initializer_list<const char*> prefijos)
{
    for (const char* p : prefijos)
        if (s.startsWith(QLatin1String(p))) return true;
    return false;
}

// Sub-accounts are classified by the start of their code, and the classes overlap: "4000001"
// matches "400" here and is also a supplier for EsProveedorAcreedor. A change of prefix alters
// which lines enter the base totals in enlaza.
bool EsBaseDebe(const QString& s) { return Empieza(s, {"70", "6", "5", "400", "410", "170", "2", "3"}); }
bool EsGastoVenta(const QString& s) { return Empieza(s, {"70", "6"}); }
// Starts with "7", or is the disbursement sub-account when that is a full code.
bool EsBaseHaber(const QString& s, const ContextoEmpresa& c)
{
    // enlaza passes both sides of a line and one of them is normally empty, so an empty code must
    // not count as a base.
    if (s.isEmpty()) return false;
    if (s.startsWith(QLatin1Char('7'))) return true;
    return !c.subctaSuplidos.isEmpty() && c.subctaSuplidos.size() == c.nivelDesglose && s == c.subctaSuplidos;
}
bool EsContrapartida(const QString& s) { return Empieza(s, {"430", "551", "437"}); }
bool EsProveedorAcreedor(const QString& s) { return Empieza(s, {"4000", "4004", "4100", "4104"}); }
// Tax lines with these types come in pairs: on the debit side they make enlaza raise
// ispPendiente_, and on the credit side they make it fill enlaceIVAISP in the debit bases.
bool EsTipoISP(const QString& t)
{
    return t == QLatin1String("ISP") || t == QLatin1String("INC") || t == QLatin1String("INI") ||
           t == QLatin1String("INS") || t == QLatin1String("IMS");
}

// P × base / 100 to the nearest ten-thousandth, ties to even.
Currency Porcentaje(Currency p, Currency base)
{
    // With p = 21 and base = 150.25 the result is 31.5525. The four decimals stay in the line in
    // memory; Opt rounds them to two when the line is stored.
    return Currency::mulDiv(p, base, Currency::fromInt(100), Currency::Rounding::HalfEven);
}

QString FechaCorta(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

db::Value Opt(const std::optional<int>& v) { return v ? db::Value(qint64(*v)) : db::Value(db::Null{}); }
// Amounts are brought to two decimals on their way to the database. A missing amount is stored as
// NULL and not as zero, which keeps the unused side of a line distinguishable when it is read
// back.
db::Value Opt(const std::optional<Currency>& v) { return v ? db::Value(RedondeaDecimales(2, *v)) : db::Value(db::Null{}); }
// Empty text is stored as NULL, and longer text is cut to n characters without an error. That is
// why compruebaAntesDeGuardar measures procedeDe beforehand.
db::Value Txt(const QString& s, int n) { return s.isEmpty() ? db::Value(db::Null{}) : db::Value(s.left(n)); }
std::optional<int> OptInt(const db::Field& f) { return f.isNull() ? std::nullopt : std::optional<int>(f.asInt()); }
std::optional<Currency> OptCur(const db::Field& f) { return f.isNull() ? std::nullopt : std::optional<Currency>(f.asCurrency()); }

} // namespace

// The link is built from the company and year in the context at this moment, so they must be
// selected before the object is created. dbEnlace_ stays empty when the link is not active, and
// EliminaAsiento tests it before use.
TDMAsientos::TDMAsientos(TDMGeneral& general) : general_(general)
{
    const ContextoEmpresa& c = general_.contexto();
    enlace_ = std::make_unique<TFicheroEnlace>(c.codEmpresa, c.ejercicio);
    if (enlace_->EnlaceActivo()) dbEnlace_ = enlace_->ConectaEnlace(general_.DBGeneral().params());
}

TDMAsientos::~TDMAsientos() = default;

// Under NoMensajes the text travels in the exception; otherwise the user sees it first and EAbort
// ends the operation. The method does not return in either case, and callers count on that:
// AsignaNumero, for instance, dereferences its optional right after this refusal.
void TDMAsientos::rechaza(const QString& texto) const
{
    if (NoMensajes) throw EVelmora(texto);
    MsgAlerta(texto);
    throw EAbort();
}

// Works like rechaza but throws its own type under NoMensajes, so a caller can tell a closed year
// or a locked date from other refusals.
void TDMAsientos::rechazaAcceso(const QString& texto) const
{
    if (NoMensajes) throw EAccesoContable(texto);
    MsgAlerta(texto);
    throw EAbort();
}

// A warning that ends the operation quietly (raised under NoMensajes).
void TDMAsientos::aviso(const QString& texto) const
{
    if (NoMensajes) throw EVelmora(texto);
    // Once the message has been shown the method returns, so the caller has to leave by itself, as
    // BajarOrden and SubirOrden do.
    MsgAlerta(texto);
}

namespace {
// A missing link reads as 0, which cannot be confused with a line created here, since NuevaPartida
// counts codes from 1.
int Valor(const std::optional<int>& v) { return v.value_or(0); }
} // namespace

// The lines at `indices` (in their new order) take the places from `desde` on; the lines are
// then ordered by place and the current line is the one of `codigoActual` again.
void TDMAsientos::renumera(const std::vector<int>& indices, int desde, int codigoActual)
{
    // The indices refer to the vector before sorting, so every place is assigned first and the
    // sort comes last. With desde = 3 and indices 3, 2, the line at index 3 gets place 3 and the
    // one at index 2 gets place 4. Code and place arrive by value because the sort moves the
    // objects that the callers' references point to.
    int n = desde;
    for (int i : indices) lineas_[static_cast<size_t>(i)].posicion = n++;
    std::stable_sort(lineas_.begin(), lineas_.end(),
                     [](const PartidaAsiento& a, const PartidaAsiento& b) { return a.posicion < b.posicion; });
    actual_ = indiceDe(codigoActual);
}

// A line still being edited is posted first, and its checks may throw. In that case, and when the
// code is unknown, the current line stays where it was.
void TDMAsientos::VaAPartida(int codigo)
{
    if (estadoLinea_ != Estado::Ninguno) PostPartida();
    const int i = indiceDe(codigo);
    if (i < 0) throw EVelmora(QStringLiteral("No existe la partida %1 del asiento.").arg(codigo));
    actual_ = i;
}

// Swaps the current group with the group right below it. With lines A, A%, B, B% and A current,
// fin becomes 2 and finSiguiente 4, so renumera receives 2, 3, 0, 1 and the result is B, B%, A,
// A%. The places are handed out from that of the current line on.
void TDMAsientos::BajarOrden()
{
    if (estadoLinea_ != Estado::Ninguno) PostPartida();
    const int n = static_cast<int>(lineas_.size());
    if (actual_ < 0 || actual_ >= n) return;
    if (actual_ == n - 1) return aviso(QStringLiteral("Ya es el último."));
    const PartidaAsiento& cur = lineas_[static_cast<size_t>(actual_)];
    // The current group: the line and the percentage lines computed from it right after it.
    int fin = actual_ + 1;
    while (fin < n && Valor(lineas_[static_cast<size_t>(fin)].enlacePorcentaje) == cur.codigo) ++fin;
    // A percentage line may trade places with another percentage line, but the last one of a group
    // stays, or it would drift away from the line it was computed from.
    if (Valor(cur.enlacePorcentaje) != 0 && Valor(lineas_[static_cast<size_t>(actual_ + 1)].enlacePorcentaje) == 0) return;
    if (Valor(cur.enlacePorcentaje) == 0 && fin >= n) return;
    if (fin >= n) return;
    // The next group: the line after it and the percentage lines right after that one.
    int finSiguiente = fin + 1;
    while (finSiguiente < n && Valor(lineas_[static_cast<size_t>(finSiguiente)].enlacePorcentaje) != 0) ++finSiguiente;
    std::vector<int> orden;
    for (int i = fin; i < finSiguiente; ++i) orden.push_back(i);
    for (int i = actual_; i < fin; ++i) orden.push_back(i);
    renumera(orden, cur.posicion, cur.codigo);
}

void TDMAsientos::SubirOrden()
{
    if (estadoLinea_ != Estado::Ninguno) PostPartida();
    const int n = static_cast<int>(lineas_.size());
    if (actual_ < 0 || actual_ >= n) return;
    if (actual_ == 0) return aviso(QStringLiteral("Ya es el primero."));
    const PartidaAsiento& cur = lineas_[static_cast<size_t>(actual_)];
    const PartidaAsiento& ant = lineas_[static_cast<size_t>(actual_ - 1)];
    // A tax line never goes above the base it belongs to.
    if (Valor(ant.enlaceIVA) == cur.codigo) return;
    // With lines B1, T1, B2, T2, where each B holds the code of its T in enlaceIVA, moving B2 up
    // gives ini 2, fin 4 and iniAnterior 0. The new order is 2, 3, 0, 1: B2, T2, B1, T1. Without a
    // tax link, or when both lines share the same one, just the two neighbours are swapped.
    int ini = actual_, fin = actual_ + 1, iniAnterior = actual_ - 1;
    const int iva = Valor(cur.enlaceIVA);
    if (iva != 0 && iva != Valor(ant.enlaceIVA)) {
        // The line moves with the lines of its tax group below it, and passes the whole group above.
        while (fin < n && (Valor(lineas_[static_cast<size_t>(fin)].enlaceIVA) == iva || lineas_[static_cast<size_t>(fin)].codigo == iva))
            ++fin;
        while (iniAnterior > 0 && (lineas_[static_cast<size_t>(iniAnterior - 1)].codigo == iva ||
                                   Valor(lineas_[static_cast<size_t>(iniAnterior - 1)].enlaceIVA) == ant.codigo))
            --iniAnterior;
    }
    std::vector<int> orden;
    for (int i = ini; i < fin; ++i) orden.push_back(i);
    for (int i = iniAnterior; i < ini; ++i) orden.push_back(i);
    renumera(orden, lineas_[static_cast<size_t>(iniAnterior)].posicion, cur.codigo);
}

int TDMAsientos::leeMaximo(const char* columna, int ejercicio)
{
    const ContextoEmpresa& c = general_.contexto();
    db::Transaction& t = general_.Lectura();
    // The column comes from the three callers below, never from outside.
    db::Query q(t, QStringLiteral("SELECT MAX(%1) FROM ASIENTOS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ")
                       .arg(QString::fromLatin1(columna)));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), ejercicio).execute();
    // A year without entries, or with NULL in the column throughout, gives 0, so the callers can
    // add one without a special case.
    return q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
}

int TDMAsientos::NuevoCodigoAsiento(std::optional<int> ejercicio)
{
    // Entry codes start at 2: in an empty year 0 + 1 gives 1 and max raises it to 2, while a
    // highest code of 57 gives 58. Nothing reserves the value, so another posting may take it
    // before this one is saved; GuardaAsiento deals with that.
    return std::max(leeMaximo("CODIGO", ejercicio.value_or(general_.contexto().ejercicioNumero())) + 1, 2);
}

int TDMAsientos::NuevoNumeroAsiento(std::optional<int> ejercicio)
{
    return leeMaximo("NUMERO", ejercicio.value_or(general_.contexto().ejercicioNumero())) + 1;
}

int TDMAsientos::NuevoNumeroOrden(std::optional<int> ejercicio)
{
    return leeMaximo("ORDEN", ejercicio.value_or(general_.contexto().ejercicioNumero())) + 1;
}

// The lists and markers hold line codes, and another entry can use the same codes. They have to be
// emptied whenever the set of lines is replaced, or lines of the next entry would be linked to
// groups of the previous one.
void TDMAsientos::reiniciaEnlaces()
{
    grupoImpuestosEnlazado_ = false;
    ispPendiente_ = false;
    totalBaseDebe_ = totalBaseHaber_ = Currency();
    listaBaseDebe_.clear();
    listaBaseHaber_.clear();
    candidatosContrapartida_.clear();
    baseDebe_ = baseHaber_ = contrapartida_ = -1;
}

void TDMAsientos::NuevoAsiento()
{
    const ContextoEmpresa& c = general_.contexto();
    if (c.ejercicioCerrado && !ExcepcionAccesoContable) rechazaAcceso(QStringLiteral("El ejercicio está cerrado."));
    reiniciaEnlaces();
    asiento_ = CabeceraAsiento();
    asiento_.codigo = NuevoCodigoAsiento();
    asiento_.numero = NuevoNumeroAsiento();
    numerosAutomaticos_ = true;
    const QDate hoy = reloj::hoy();
    // With access date 31/03 and today 15/02, the proposal is 01/04. When today is later than the
    // access date it is proposed as it is if it falls in the selected year; otherwise the proposal
    // is 31 December of that year.
    if (hoy <= c.fechaAccesoContable) asiento_.fecha = c.fechaAccesoContable.addDays(1);
    else if (hoy.year() == c.ejercicioNumero()) asiento_.fecha = hoy;
    else asiento_.fecha = QDate(c.ejercicioNumero(), 12, 31);
    estadoAsiento_ = Estado::Insertando;
    numeroOrig_ = 0;
    // The date above was set without AsignaFecha, so there is no fiscal date yet. The first call
    // to AsignaFecha copies one.
    fechaFiscalCopiada_ = QDate();
    BorraLineasMem();
}

void TDMAsientos::AbreAsiento(int codigo)
{
    const ContextoEmpresa& c = general_.contexto();
    // Opening throws without a message box whatever NoMensajes says, unlike NuevoAsiento, which
    // goes through rechazaAcceso.
    if (c.ejercicioCerrado && !ExcepcionAccesoContable) throw EAccesoContable(QStringLiteral("El ejercicio está cerrado."));
    db::Transaction& t = general_.Lectura();
    db::Query q(t, QStringLiteral("SELECT * FROM ASIENTOS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), codigo).execute();
    if (!q.next()) throw EVelmora(QStringLiteral("No se encuentra el asiento con código %1").arg(codigo));
    // The header is read into a local and taken over after the date check, so a refusal or a
    // missing entry leaves the one in memory untouched.
    CabeceraAsiento a;
    a.codigo = codigo;
    a.numero = OptInt(q.field(QStringLiteral("NUMERO")));
    a.fecha = q.field(QStringLiteral("FECHA")).asDate();
    a.porAcabar = !q.field(QStringLiteral("PORACABAR")).isNull() && q.field(QStringLiteral("PORACABAR")).asInt() == 1;
    a.orden = OptInt(q.field(QStringLiteral("ORDEN")));
    a.descripcion = q.field(QStringLiteral("DESCRIPCION")).asString();
    a.observaciones = q.field(QStringLiteral("OBSERVACIONES")).asString();
    a.incluir347 = !q.field(QStringLiteral("INCLUIR347")).isNull() && q.field(QStringLiteral("INCLUIR347")).asInt() == 1;
    a.utilidad = q.field(QStringLiteral("UTILIDAD")).asString();
    a.fechaFiscal = q.field(QStringLiteral("FECHAFISCAL")).asDate();
    a.rectificaEjercicio = OptInt(q.field(QStringLiteral("RECTIFICAEJERCICIO")));
    a.rectificaPeriodo = q.field(QStringLiteral("RECTIFICAPERIODO")).asString();
    if (!ExcepcionAccesoContable && a.fecha.isValid() && a.fecha < c.fechaAccesoContable)
        throw EAccesoContable(QStringLiteral("La fecha del asiento debe ser igual o superior a la fecha de acceso contable, %1.")
                                  .arg(FechaCorta(c.fechaAccesoContable)));
    asiento_ = a;
    reiniciaEnlaces();
    estadoAsiento_ = Estado::Editando;
    // A stored entry keeps its code and number, so the renumbering of GuardaAsiento must be off
    // for it. numeroOrig_ lets AsignaNumero recognise the entry's own number.
    numerosAutomaticos_ = false;
    numeroOrig_ = a.numero.value_or(0);
    // The lines are read by asiento_.codigo, so this has to follow the assignment of the header.
    PasaLineasMem();
}

void TDMAsientos::AsignaFecha(const QDate& fecha)
{
    const ContextoEmpresa& c = general_.contexto();
    // An invalid date skips these checks and is accepted for the moment; compruebaAntesDeGuardar
    // refuses it when the entry is saved.
    if (!ExcepcionAccesoContable && fecha.isValid()) {
        if (fecha.year() != c.ejercicioNumero())
            rechaza(QStringLiteral("La fecha del asiento debe pertenecer al año %1.").arg(c.ejercicio));
        if (fecha < c.fechaAccesoContable)
            rechazaAcceso(QStringLiteral("La fecha del asiento debe ser igual o superior a la fecha de acceso contable, %1.")
                              .arg(FechaCorta(c.fechaAccesoContable)));
    }
    asiento_.fecha = fecha;
    // The fiscal date follows the date while it is missing or, in a new entry, while it still
    // equals the copy made here. Entering 10/05 and then 12/05 moves both dates; once the fiscal
    // date has been set to 30/04, a new date changes alone.
    if (!asiento_.fechaFiscal.isValid() ||
        (estadoAsiento_ == Estado::Insertando && asiento_.fechaFiscal == fechaFiscalCopiada_)) {
        asiento_.fechaFiscal = fecha;
        fechaFiscalCopiada_ = fecha;
    }
}

void TDMAsientos::AsignaFechaFiscal(const QDate& fecha)
{
    const ContextoEmpresa& c = general_.contexto();
    if (ExcepcionAccesoContable && fecha.isValid()) {
        if (fecha.year() != c.ejercicioNumero())
            rechaza(QStringLiteral("La fecha fiscal debe pertenecer al año %1.").arg(c.ejercicio));
        if (fecha < c.fechaAccesoContable)
            rechaza(QStringLiteral("La fecha fiscal debe ser igual o superior a la fecha de acceso contable, %1.")
                        .arg(FechaCorta(c.fechaAccesoContable)));
    }
    asiento_.fechaFiscal = fecha;
}

void TDMAsientos::AsignaNumero(std::optional<int> numero)
{
    if (!numero) rechaza(QStringLiteral("El número de asiento no debe estar en blanco."));
    // The lookup serves just to inform the user, so it is skipped when messages are off. The
    // number is accepted in either case.
    if (!NoMensajes) {
        const ContextoEmpresa& c = general_.contexto();
        db::Transaction& t = general_.Lectura();
        db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM ASIENTOS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND NUMERO = :NUM"));
        q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
            .bind(QStringLiteral("NUM"), *numero).execute();
        q.next();
        const int n = q.field(0).asInt();
        // One row with the number is harmless when it is this entry's own: while editing entry
        // number 40, a count of 1 for 40 is the entry itself, but a count of 1 for 41 is another
        // entry.
        if (n > 1 || (n == 1 && estadoAsiento_ == Estado::Insertando) ||
            (n == 1 && estadoAsiento_ == Estado::Editando && *numero != numeroOrig_))
            MsgInfo(QStringLiteral("El número de asiento indicado ya está siendo utilizado."));
    }
    asiento_.numero = numero;
    // A number chosen by hand must survive saving, so the automatic renumbering is switched off,
    // and with it that of the code.
    numerosAutomaticos_ = false;
}

void TDMAsientos::AsignaDescripcion(const QString& descripcion)
{
    asiento_.descripcion = descripcion.left(255);
    if (general_.contexto().conceptoPartidaDescAto && !lineas_.empty()) {
        // Under NoMensajes nobody can be asked and the answer counts as yes. The concepts are then
        // overwritten in all the lines, including those written by hand.
        if (NoMensajes || MsgSiNo(QStringLiteral("¿Desea modificar el concepto de todas las partidas por la nueva descripción?"), 1))
            for (PartidaAsiento& p : lineas_) p.concepto = asiento_.descripcion;
    }
}

// Callers name lines by code, while the class works with indices that shift with each sort or
// deletion. Keep a code and look it up again instead of holding an index across such changes. The
// answer is -1 when no line has the code.
int TDMAsientos::indiceDe(int codigo) const
{
    for (size_t i = 0; i < lineas_.size(); ++i)
        if (lineas_[i].codigo == codigo) return static_cast<int>(i);
    return -1;
}

// Walks up from the current line and notes the nearest debit base and the nearest credit base.
// reaccionSubcuenta uses them just to know that a base exists above the line; the amount itself
// comes from the running totals.
void TDMAsientos::antesDeEditar()
{
    if (evitaRecursion_) return;
    const ContextoEmpresa& c = general_.contexto();
    baseDebe_ = baseHaber_ = -1;
    for (int i = actual_; i >= 0; --i) {
        const PartidaAsiento& p = lineas_[static_cast<size_t>(i)];
        if (baseDebe_ < 0 && !p.subcuentaDebe.isEmpty() && EsBaseDebe(p.subcuentaDebe)) baseDebe_ = p.codigo;
        if (baseHaber_ < 0 && EsBaseHaber(p.subcuentaHaber, c)) baseHaber_ = p.codigo;
    }
}

void TDMAsientos::quitaDeBases(const PartidaAsiento& p)
{
    // removeAll answers how many codes it took out, so a line that did not enter a list leaves
    // that total alone.
    if (listaBaseDebe_.removeAll(p.codigo) > 0) totalBaseDebe_ -= p.importeDebe.value_or(Currency());
    if (listaBaseHaber_.removeAll(p.codigo) > 0) totalBaseHaber_ -= p.importeHaber.value_or(Currency());
}

void TDMAsientos::NuevaPartida()
{
    // An unfinished line is posted before the new one is added. If its checks refuse it, no line
    // is added and it remains the current one.
    if (estadoLinea_ != Estado::Ninguno) PostPartida();
    PartidaAsiento p;
    // Code and place come from separate counters: the place can be given back or renumbered, but
    // the code is what links and analytic rows refer to. Document and reference repeat those of
    // the last line, so consecutive lines of one document need not enter them again.
    p.codigo = ++maxCodigo_;
    p.posicion = ++maxPosicion_;
    p.incluir347 = asiento_.incluir347;
    p.documento = ultDocumento_;
    p.referencia = ultReferencia_;
    lineas_.push_back(p);
    actual_ = static_cast<int>(lineas_.size()) - 1;
    estadoLinea_ = Estado::Insertando;
    antesDeEditar();
}

void TDMAsientos::EditaPartida(int codigo)
{
    if (estadoLinea_ != Estado::Ninguno) PostPartida();
    actual_ = indiceDe(codigo);
    if (actual_ < 0) throw EVelmora(QStringLiteral("No existe la partida %1 del asiento.").arg(codigo));
    // This copy is what CancelaPartida puts back.
    copiaLinea_ = lineas_[static_cast<size_t>(actual_)];
    estadoLinea_ = Estado::Editando;
    antesDeEditar();
    // The line leaves the base totals while it is edited, because enlaza adds it again when it is
    // posted. Without this, a base of 100 changed to 120 would count as 220.
    quitaDeBases(copiaLinea_);
}

// The reference points into lineas_, so it must not be kept across a call that adds, deletes or
// sorts lines.
PartidaAsiento& TDMAsientos::PartidaActual()
{
    if (actual_ < 0 || actual_ >= static_cast<int>(lineas_.size())) throw EVelmora(QStringLiteral("No hay partida actual."));
    return lineas_[static_cast<size_t>(actual_)];
}

void TDMAsientos::CancelaPartida()
{
    if (estadoLinea_ == Estado::Insertando) {
        lineas_.erase(lineas_.begin() + actual_);
        // The cancelled line held the highest place, so that place can be given back. Its code is
        // not reused, which leaves a gap in the codes.
        --maxPosicion_;
    } else if (estadoLinea_ == Estado::Editando) {
        lineas_[static_cast<size_t>(actual_)] = copiaLinea_;
    }
    estadoLinea_ = Estado::Ninguno;
    actual_ = lineas_.empty() ? -1 : static_cast<int>(lineas_.size()) - 1;
}

// An empty or unknown code answers a default record with existe false, so callers can read the
// flags and the percentage without a test. Each call with a code runs a query.
TDMAsientos::InfoSubcuenta TDMAsientos::infoSubcuenta(const QString& codigo)
{
    InfoSubcuenta i;
    if (codigo.isEmpty()) return i;
    const ContextoEmpresa& c = general_.contexto();
    db::Transaction& t = general_.Lectura();
    db::Query q(t, QStringLiteral("SELECT CODIGO, DESCRIPCION, UTILIDAD, CALCPORCENTAJE, PORCENTAJE, TIPOOPERACION, NIVEL1 "
                                  "FROM SUBCUENTAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
    q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), codigo).execute();
    if (!q.next()) return i;
    i.existe = true;
    i.codigo = q.field(0).asString();
    i.descripcion = q.field(1).asString();
    i.utilidad = q.field(2).asString();
    i.calcPorcentaje = !q.field(3).isNull() && q.field(3).asInt() == 1;
    i.porcentaje = q.field(4).isNull() ? Currency() : q.field(4).asCurrency();
    i.tipoOperacion = q.field(5).asString();
    i.nivel1 = OptInt(q.field(6));
    return i;
}

namespace {
TDMAsientos::CreaSubcuentaFn& CreaSubcuentaInstalada()
{
    // A static inside the function is created on first use, so a handler can be installed during
    // static initialisation without depending on the order of the source files.
    static TDMAsientos::CreaSubcuentaFn crea;
    return crea;
}
} // namespace

void TDMAsientos::InstalaCreaSubcuenta(CreaSubcuentaFn crea)
{
    CreaSubcuentaInstalada() = std::move(crea);
    enganches::Marca(QStringLiteral("TDMAsientos::InstalaCreaSubcuenta"), bool(CreaSubcuentaInstalada()));
}

// `codigo` goes in and out: a handler that creates the sub-account may answer another code, which
// then replaces the one entered. Empty is accepted, so a side can be cleared. Without messages
// both a wrong length and an unknown code throw with the code in the text.
void TDMAsientos::validaSubcuenta(QString& codigo)
{
    if (codigo.isEmpty()) return;
    const ContextoEmpresa& c = general_.contexto();
    if (codigo.size() != c.nivelDesglose) {
        if (NoMensajes) throw EVelmora(QStringLiteral("Debe especificar un código de subcuenta completo (%1).").arg(codigo));
        MsgAlerta(QStringLiteral("Debe especificar un código de subcuenta completo."));
        throw EAbort();
    }
    if (infoSubcuenta(codigo).existe) return;
    if (NoMensajes) throw EVelmora(QStringLiteral("No existe la subcuenta con código ") + codigo);
    if (!MsgSiNo(QStringLiteral("No existe ninguna subcuenta con ese código.\r\n¿Desea crear una nueva subcuenta?"), 2) ||
        (!CreaSubcuenta && !CreaSubcuentaInstalada()))
        throw EAbort();
    // The handler of this object goes before the one installed for the process. An empty answer
    // means that no sub-account was created, and the assignment is dropped.
    const QString nueva = CreaSubcuenta ? CreaSubcuenta(codigo) : CreaSubcuentaInstalada()(general_, codigo);
    if (nueva.isEmpty()) throw EAbort();
    codigo = nueva;
}

void TDMAsientos::asignaSubcuenta(Lado lado, const QString& subcuenta)
{
    PartidaAsiento& p = PartidaActual();
    // Validation works on a copy, so a refused code leaves the line with its former sub-account.
    // The reaction comes last because it reads the code back from the line.
    QString codigo = subcuenta;
    validaSubcuenta(codigo);
    (lado == Lado::Debe ? p.subcuentaDebe : lado == Lado::Haber ? p.subcuentaHaber : p.subcuentaAmericana) = codigo;
    reaccionSubcuenta(lado);
}

void TDMAsientos::AsignaSubcuentaDebe(const QString& s) { asignaSubcuenta(Lado::Debe, s); }
void TDMAsientos::AsignaSubcuentaHaber(const QString& s) { asignaSubcuenta(Lado::Haber, s); }
void TDMAsientos::AsignaSubcuentaAmericana(const QString& s) { asignaSubcuenta(Lado::Americana, s); }

void TDMAsientos::AsignaSubcuentaDebeTexto(const QString& texto)
{
    asignaSubcuenta(Lado::Debe, CompletaSubcuenta(texto, general_.contexto().nivelDesglose));
}

void TDMAsientos::AsignaSubcuentaHaberTexto(const QString& texto)
{
    asignaSubcuenta(Lado::Haber, CompletaSubcuenta(texto, general_.contexto().nivelDesglose));
}

static std::optional<Currency> LeeImporte(const QString& texto)
{
    const auto v = Currency::parseDisplay(texto.trimmed().toStdString());
    // Text that cannot be read becomes a missing amount, not zero. PostPartida then refuses the
    // line because its sub-account has no amount.
    if (!v) return std::nullopt;
    return RedondeaDecimales(2, *v);
}

void TDMAsientos::AsignaImporteDebeTexto(const QString& texto) { AsignaImporteDebe(LeeImporte(texto)); }
void TDMAsientos::AsignaImporteHaberTexto(const QString& texto) { AsignaImporteHaber(LeeImporte(texto)); }

void TDMAsientos::AsignaImporteDebe(std::optional<Currency> importe)
{
    PartidaActual().importeDebe = importe;
    desgloseAnalitico();
}

void TDMAsientos::AsignaImporteHaber(std::optional<Currency> importe)
{
    PartidaActual().importeHaber = importe;
    desgloseAnalitico();
}

// Derives from the chosen sub-account what the line can take from it: concept, percentage amount,
// balance, operation type and analytic row. An amount entered earlier is replaced when a
// percentage applies. NoRecalcular turns the whole reaction off, as is needed while stored lines
// are loaded.
void TDMAsientos::reaccionSubcuenta(Lado lado)
{
    if (NoRecalcular) return;
    PartidaAsiento& p = PartidaActual();
    const QString codigo = lado == Lado::Debe ? p.subcuentaDebe : lado == Lado::Haber ? p.subcuentaHaber : p.subcuentaAmericana;
    const InfoSubcuenta s = infoSubcuenta(codigo);
    p.concepto = (general_.contexto().conceptoPartidaDescAto ? asiento_.descripcion : s.descripcion).left(255);
    if (lado == Lado::Debe) {
        // With bases of 100 and 50 posted in the current group, totalBaseDebe_ is 150, and a
        // sub-account with percentage 21 fills in 31.50. Without a debit base above the line the
        // amount is left as it was.
        if (EnlazarPorcentaje && s.calcPorcentaje && baseDebe_ >= 0) p.importeDebe = Porcentaje(s.porcentaje, totalBaseDebe_);
    } else if (lado == Lado::Haber) {
        if (s.calcPorcentaje && baseHaber_ >= 0) p.importeHaber = Porcentaje(s.porcentaje, totalBaseHaber_);
        // After a debit tax line of the types in EsTipoISP, the credit line that balances it is
        // worked out from the debit base. This comes second so that it prevails over the amount
        // from the credit base.
        if (ispPendiente_ && s.calcPorcentaje && baseDebe_ >= 0) {
            p.importeHaber = Porcentaje(s.porcentaje, totalBaseDebe_);
            p.tipoOperacion = QStringLiteral("ISP");
        }
    } else if (EnlazarPorcentaje && !s.utilidad.isEmpty() && s.utilidad.size() >= 4) {
        // In the single-column style the sub-account itself has to tell the side: the fourth
        // letter of utilidad is S for the debit base or R for the credit base, as in OTRS and
        // OTRR. The length test above protects at(3).
        if (s.utilidad.at(3) == QLatin1Char('S') && s.calcPorcentaje && baseDebe_ >= 0)
            p.importeDebe = Porcentaje(s.porcentaje, totalBaseDebe_);
        else if (s.utilidad.at(3) == QLatin1Char('R') && s.calcPorcentaje && baseHaber_ >= 0)
            p.importeHaber = Porcentaje(s.porcentaje, totalBaseHaber_);
    }
    if (CalcularSaldo) {
        if (codigo.isEmpty()) {
            p.saldoSubcta = Currency();
            p.subctaDescripcion.clear();
        } else {
            // The balance is debit minus credit up to 31 December of the selected year, so a
            // credit balance comes out negative.
            const QDate fin(general_.contexto().ejercicioNumero(), 12, 31);
            p.saldoSubcta = SumaDebeSubcuenta(general_, codigo, false, fin) - SumaHaberSubcuenta(general_, codigo, false, fin);
            p.subctaDescripcion = s.descripcion;
        }
    }
    // While ispPendiente_ is on, the type "ISP" set above must survive, so the lookup is skipped.
    // Otherwise the type is replaced or cleared, which stops the type of a former sub-account from
    // lingering.
    if (!ispPendiente_) {
        QString tipo;
        if (subcuentas_ && subcuentas_->TipoOperacionSubcuentaIVA(codigo, tipo)) p.tipoOperacion = tipo.left(3);
        else p.tipoOperacion.clear();
    }
    // Comes last because it copies the amount that the steps above may have just filled in.
    desgloseAnalitico();
}

// Keeps the analytic row of the current line in step with its amount. It needs a sub-account and
// an amount on the same side, looking at the debit first, and does nothing until both are there.
// It therefore gives the same result whether the sub-account or the amount is entered first.
void TDMAsientos::desgloseAnalitico()
{
    if (NoRecalcular) return;
    PartidaAsiento& p = PartidaActual();
    QString subcuenta;
    std::optional<Currency> importe;
    if (!p.subcuentaDebe.isEmpty() && p.importeDebe) { subcuenta = p.subcuentaDebe; importe = p.importeDebe; }
    else if (!p.subcuentaHaber.isEmpty() && p.importeHaber) { subcuenta = p.subcuentaHaber; importe = p.importeHaber; }
    if (subcuenta.isEmpty()) return;
    std::vector<PartidaAnalitica*> filas;
    for (PartidaAnalitica& a : analitica_)
        if (a.codigoPartida == p.codigo) filas.push_back(&a);
    // Several rows mean that the amount has been split, and there is no rule here for sharing out
    // a new amount. The rows are left alone and the user is told to look at them.
    if (filas.size() > 1) {
        if (!NoMensajes) MsgAlerta(QStringLiteral("Debe revisar el desglose analítico ya que hay más de un nivel asignado."));
        return;
    }
    const InfoSubcuenta s = infoSubcuenta(subcuenta);
    PartidaAnalitica* fila = filas.empty() ? nullptr : filas.front();
    if (!fila) {
        // A sub-account without a default level gets no analytic row.
        if (!s.nivel1) return;
        PartidaAnalitica a;
        a.codigoPartida = p.codigo;
        a.codigo = ++maxCodigoAnal_;
        analitica_.push_back(a);
        // The pointer is taken after push_back because a growing vector may move its rows. The
        // pointers gathered in filas are not used beyond this point for the same reason.
        fila = &analitica_.back();
    }
    // A level already assigned is kept even when the sub-account changes; it is the amount that
    // follows the line.
    if (!fila->nivel1) fila->nivel1 = s.nivel1;
    fila->importe = importe;
    if (!fila->nivel1 || !fila->importe) rechaza(QStringLiteral("Debe introducir el nivel analítico e importe asignado."));
}

void TDMAsientos::PostPartida()
{
    if (estadoLinea_ == Estado::Ninguno) return;
    PartidaAsiento& p = PartidaActual();
    const bool hayDebe = !p.subcuentaDebe.isEmpty();
    const bool hayHaber = !p.subcuentaHaber.isEmpty();
    // In the two-column style a line belongs to one side, and that side has both sub-account and
    // amount. A refusal throws before the state changes, so the line stays in edition and can be
    // corrected or cancelled.
    if (Ledgrid || !general_.contexto().asientoAmericano) {
        if ((hayDebe && hayHaber) || (p.importeDebe && p.importeHaber))
            rechaza(QStringLiteral("No se puede introducir información en el debe y el haber de la misma partida."));
        if (hayHaber != p.importeHaber.has_value()) rechaza(QStringLiteral("Debe introducir la información haber completa."));
        if (hayDebe != p.importeDebe.has_value()) rechaza(QStringLiteral("Debe introducir la información debe completa."));
        if (!hayDebe && !hayHaber) rechaza(QStringLiteral("Debe introducir la información debe o haber completa."));
    } else {
        if (p.subcuentaAmericana.isEmpty() || (!p.importeDebe && !p.importeHaber))
            rechaza(QStringLiteral("Debe introducir la información debe o haber completa."));
        // In the single-column style the filled amount decides the side, looking at the debit
        // first. The other sub-account is cleared because the line may have been on that side
        // before.
        if (p.importeDebe) { p.subcuentaDebe = p.subcuentaAmericana; p.subcuentaHaber.clear(); }
        else { p.subcuentaHaber = p.subcuentaAmericana; p.subcuentaDebe.clear(); }
    }
    p.ordenDebeHaber = !p.subcuentaDebe.isEmpty() ? 1 : 2;
    // The state is closed before linking, so enlaza learns from ultimoPost_ whether the line was
    // inserted or edited.
    ultimoPost_ = estadoLinea_;
    estadoLinea_ = Estado::Ninguno;
    enlaza(false);
}

void TDMAsientos::BorraPartida(int codigo)
{
    // A line in edition is cancelled and not posted, so an incomplete line cannot block a
    // deletion. If the line to delete was the one being inserted, cancelling has already removed
    // it and the search below finds nothing.
    if (estadoLinea_ != Estado::Ninguno) CancelaPartida();
    const int i = indiceDe(codigo);
    if (i < 0) return;
    // The totals need the line's amounts, so this goes before the erase.
    quitaDeBases(lineas_[static_cast<size_t>(i)]);
    lineas_.erase(lineas_.begin() + i);
    analitica_.erase(std::remove_if(analitica_.begin(), analitica_.end(),
                                    [codigo](const PartidaAnalitica& a) { return a.codigoPartida == codigo; }),
                     analitica_.end());
    // The line that moved into the gap becomes the current one, or the last line when the end was
    // deleted.
    actual_ = lineas_.empty() ? -1 : std::min(i, static_cast<int>(lineas_.size()) - 1);
    enlaza(true);
}

// Runs after each post and deletion. For a posted line it keeps the current tax group: base lines
// gather in lists and totals, and a tax or withholding line writes its own code into the bases
// gathered so far. The result depends on the order of posting, with bases before their tax. After
// a deletion it just refreshes the sums.
void TDMAsientos::enlaza(bool porBorrado)
{
    if (PostEnlaceIVAREQRET || evitaRecursion_) return;
    evitaRecursion_ = true;
    // The guard lowers the flag on every way out, including an exception from the sub-account
    // query. A flag left up would silently stop linking for the rest of the object's life.
    struct Guarda { bool& b; ~Guarda() { b = false; } } guarda{evitaRecursion_};
    const ContextoEmpresa& c = general_.contexto();
    if (!porBorrado && actual_ >= 0 && EnlazarPorcentaje && !NoRecalcular &&
        (ultimoPost_ == Estado::Insertando || ultimoPost_ == Estado::Editando)) {
        PartidaAsiento& p = lineas_[static_cast<size_t>(actual_)];
        // Remembered for NuevaPartida, which proposes them in the next line.
        ultDocumento_ = p.documento;
        ultReferencia_ = p.referencia;
        const bool debe = !p.subcuentaDebe.isEmpty();
        const QString sub = debe ? p.subcuentaDebe : p.subcuentaHaber;
        const InfoSubcuenta s = infoSubcuenta(sub);
        const bool retencion = !sub.isEmpty() && (sub == c.subctaIRPFTrabajadores || sub == c.subctaIRPFAlquileres ||
                                                  sub == c.subctaIRPFProfesionales || sub == c.subctaIRPFModulos);
        const bool ivaISPHaber = !p.subcuentaHaber.isEmpty() && s.utilidad.startsWith(QLatin1String("IVA")) &&
                                 EsTipoISP(p.tipoOperacion);
        const bool otros = s.utilidad == QLatin1String("OTRS") || s.utilidad == QLatin1String("OTRR");
        // Worked out again at each post handled here, so it covers just the line that follows the
        // debit tax line. reaccionSubcuenta reads it while that next line is being filled in.
        ispPendiente_ = debe && s.utilidad.startsWith(QLatin1String("IVA")) && EsTipoISP(p.tipoOperacion);
        const bool esIVA = s.utilidad.startsWith(QLatin1String("IVA"));
        const bool esREQ = s.utilidad.startsWith(QLatin1String("REQ"));
        // 4: a non-tax line after linked tax lines opens a new group.
        if (grupoImpuestosEnlazado_ && !esIVA && !esREQ && !retencion && !otros) {
            totalBaseDebe_ = totalBaseHaber_ = Currency();
            listaBaseDebe_.clear();
            listaBaseHaber_.clear();
            grupoImpuestosEnlazado_ = false;
        }
        // Bases add up as debit minus credit, or the reverse for credit bases, so a correction on
        // the other side lowers them: a debit of 100 and then a credit of 20 to sub-accounts
        // starting with 6 leave a debit base of 80.
        const Currency d = p.importeDebe.value_or(Currency());
        const Currency h = p.importeHaber.value_or(Currency());
        // 5: debit base.
        if ((!p.subcuentaDebe.isEmpty() && EsBaseDebe(p.subcuentaDebe)) ||
            (!p.subcuentaHaber.isEmpty() && EsGastoVenta(p.subcuentaHaber))) {
            listaBaseDebe_.append(p.codigo);
            candidatosContrapartida_.append(p.codigo);
            totalBaseDebe_ += d - h;
        }
        // 6: credit base.
        if (EsBaseHaber(p.subcuentaHaber, c) || EsBaseHaber(p.subcuentaDebe, c)) {
            listaBaseHaber_.append(p.codigo);
            totalBaseHaber_ += h - d;
            // contrapartida_ is set in step 8 by an earlier post, so a 430 line has to be posted
            // before its income lines for them to receive this link.
            if (contrapartida_ >= 0) p.enlaceContrapartida = contrapartida_;
        }
        // 7: tax, withholding and other-tax lines link the base lines of their group.
        if ((s.calcPorcentaje && (esIVA || esREQ)) || retencion || otros) {
            for (PartidaAsiento& v : lineas_) {
                if ((debe && listaBaseDebe_.contains(v.codigo)) || (!debe && listaBaseHaber_.contains(v.codigo))) {
                    if (esIVA || otros) v.enlaceIVA = p.codigo;
                    if (esREQ) v.enlaceREQ = p.codigo;
                }
                if ((!debe && listaBaseDebe_.contains(v.codigo)) || (debe && listaBaseHaber_.contains(v.codigo))) {
                    if (retencion) v.enlaceRET = p.codigo;
                    if (ivaISPHaber) v.enlaceIVAISP = p.codigo;
                }
            }
            // The bases stay listed, so further tax or withholding lines can still link to them.
            // The next line of another kind closes the group in step 4.
            grupoImpuestosEnlazado_ = true;
        }
        // 8: counterpart line.
        if (EsContrapartida(sub)) contrapartida_ = p.codigo;
        // 9: a supplier or creditor on the credit side is the counterpart of the candidates.
        if (!debe && EsProveedorAcreedor(sub)) {
            // Purchases are posted before their supplier, so the debit bases wait in this list and
            // are linked together here. The search by code passes over lines deleted in the
            // meantime, and emptying the list keeps the next supplier from claiming the same
            // lines.
            for (int cod : candidatosContrapartida_) {
                const int i = indiceDe(cod);
                if (i >= 0) lineas_[static_cast<size_t>(i)].enlaceContrapartida = p.codigo;
            }
            candidatosContrapartida_.clear();
        }
    }
    if (!NoRecalcular) refrescaTotales();
}

void TDMAsientos::refrescaTotales()
{
    Currency debe, haber;
    for (const PartidaAsiento& p : lineas_) {
        debe += p.importeDebe.value_or(Currency());
        haber += p.importeHaber.value_or(Currency());
    }
    // These sums are what compruebaAntesDeGuardar compares to decide whether the entry balances,
    // and what is stored in the header.
    asiento_.sumaDebe = debe;
    asiento_.sumaHaber = haber;
}

void TDMAsientos::BorraLineasMem()
{
    // The former value is put back at the end instead of false, so a caller that had already
    // turned recalculation off keeps its setting.
    const bool antes = NoRecalcular;
    NoRecalcular = true;
    lineas_.clear();
    analitica_.clear();
    actual_ = -1;
    estadoLinea_ = Estado::Ninguno;
    // The code counter restarts as well, so the first line of the new entry gets code 1.
    maxPosicion_ = maxCodigo_ = maxCodigoAnal_ = 0;
    ultDocumento_.clear();
    ultReferencia_.clear();
    NoRecalcular = antes;
    refrescaTotales();
}

void TDMAsientos::BorraPartidasMem()
{
    if (estadoLinea_ != Estado::Ninguno) CancelaPartida();
    lineas_.clear();
    analitica_.clear();
    actual_ = -1;
    maxPosicion_ = 0;
    reiniciaEnlaces();
    refrescaTotales();
}

// Changes the first analytic row of the line, or adds one when there is none. Further rows of the
// same line stay as they are.
void TDMAsientos::AsignaAnaliticaPartida(int codigoPartida, int nivel1, Currency importe)
{
    for (PartidaAnalitica& a : analitica_)
        if (a.codigoPartida == codigoPartida) {
            a.nivel1 = nivel1;
            a.importe = importe;
            return;
        }
    PartidaAnalitica a;
    a.codigoPartida = codigoPartida;
    a.codigo = ++maxCodigoAnal_;
    a.nivel1 = nivel1;
    a.importe = importe;
    analitica_.push_back(a);
}

void TDMAsientos::PasaLineasMem()
{
    const bool antes = NoRecalcular;
    NoRecalcular = true;
    lineas_.clear();
    analitica_.clear();
    // The counters are raised again from the rows read below, so new lines continue after the
    // highest stored code and place.
    maxCodigo_ = maxPosicion_ = maxCodigoAnal_ = 0;
    ultDocumento_.clear();
    ultReferencia_.clear();
    const ContextoEmpresa& c = general_.contexto();
    db::Transaction& t = general_.Lectura();
    {
        // The order matters: the methods that move lines take the neighbours in the vector as the
        // neighbours in the entry.
        db::Query q(t, QStringLiteral("SELECT * FROM PARTIDAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                      "AND CODIGOASIENTO = :ASI ORDER BY POSICION"));
        q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
            .bind(QStringLiteral("ASI"), asiento_.codigo).execute();
        while (q.next()) {
            PartidaAsiento p;
            p.codigo = q.field(QStringLiteral("CODIGO")).asInt();
            p.posicion = q.field(QStringLiteral("POSICION")).isNull() ? 0 : q.field(QStringLiteral("POSICION")).asInt();
            p.subcuentaDebe = q.field(QStringLiteral("SUBCUENTADEBE")).asString();
            p.subcuentaHaber = q.field(QStringLiteral("SUBCUENTAHABER")).asString();
            p.concepto = q.field(QStringLiteral("CONCEPTO")).asString();
            p.importeDebe = OptCur(q.field(QStringLiteral("IMPORTEDEBE")));
            p.importeHaber = OptCur(q.field(QStringLiteral("IMPORTEHABER")));
            p.documento = q.field(QStringLiteral("DOCUMENTO")).asString();
            p.procedeDe = q.field(QStringLiteral("PROCEDEDE")).asString();
            p.enlacePorcentaje = OptInt(q.field(QStringLiteral("ENLACEPORCENTAJE")));
            p.enlaceIVA = OptInt(q.field(QStringLiteral("ENLACEIVA")));
            p.enlaceREQ = OptInt(q.field(QStringLiteral("ENLACEREQ")));
            p.enlaceRET = OptInt(q.field(QStringLiteral("ENLACERET")));
            p.enlaceIVAISP = OptInt(q.field(QStringLiteral("ENLACEIVAISP")));
            p.enlaceContrapartida = OptInt(q.field(QStringLiteral("ENLACECONTRAPARTIDA")));
            p.punteo = !q.field(QStringLiteral("PUNTEO")).isNull() && q.field(QStringLiteral("PUNTEO")).asInt() == 1;
            p.incluir347 = !q.field(QStringLiteral("INCLUIR347")).isNull() && q.field(QStringLiteral("INCLUIR347")).asInt() == 1;
            p.tipoOperacion = q.field(QStringLiteral("TIPOOPERACION")).asString();
            p.referencia = q.field(QStringLiteral("REFERENCIA")).asString();
            // The table has no column for the single sub-account, so it is rebuilt from the side
            // that holds the amount.
            if (c.asientoAmericano) {
                if (p.importeDebe) p.subcuentaAmericana = p.subcuentaDebe;
                else if (p.importeHaber) p.subcuentaAmericana = p.subcuentaHaber;
            }
            p.ordenDebeHaber = !p.subcuentaDebe.isEmpty() ? 1 : 2;
            maxCodigo_ = std::max(maxCodigo_, p.codigo);
            maxPosicion_ = std::max(maxPosicion_, p.posicion);
            // The last filled document and reference, in order of place, become the proposal for
            // the next new line.
            if (!p.documento.isEmpty()) ultDocumento_ = p.documento;
            if (!p.referencia.isEmpty()) ultReferencia_ = p.referencia;
            lineas_.push_back(p);
        }
    }
    db::Query a(t, QStringLiteral("SELECT * FROM PARTIDAANALITICA WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                  "AND CODIGOASIENTO = :ASI ORDER BY CODIGO"));
    a.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("ASI"), asiento_.codigo).execute();
    while (a.next()) {
        PartidaAnalitica r;
        r.codigoPartida = a.field(QStringLiteral("CODIGOPARTIDA")).asInt();
        r.codigo = a.field(QStringLiteral("CODIGO")).asInt();
        r.nivel1 = OptInt(a.field(QStringLiteral("NIVEL1")));
        r.nivel2 = OptInt(a.field(QStringLiteral("NIVEL2")));
        r.nivel3 = OptInt(a.field(QStringLiteral("NIVEL3")));
        r.importe = OptCur(a.field(QStringLiteral("IMPORTE")));
        // The rows come ordered by code, so the last one read holds the highest.
        maxCodigoAnal_ = r.codigo;
        analitica_.push_back(r);
    }
    actual_ = lineas_.empty() ? -1 : 0;
    NoRecalcular = antes;
    refrescaTotales();
}

// Asks the Firebird system tables for the declared length of the column, so the check follows the
// database in use. When they give no answer, 15 characters are assumed.
int TDMAsientos::longitudProcedeDe()
{
    db::Transaction& t = general_.Lectura();
    db::Query q(t, QStringLiteral("SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F "
                                  "ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                  "WHERE R.RDB$RELATION_NAME = 'PARTIDAS' AND R.RDB$FIELD_NAME = 'PROCEDEDE'"));
    q.execute();
    return q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 15;
}

void TDMAsientos::compruebaAntesDeGuardar()
{
    const ContextoEmpresa& c = general_.contexto();
    if (!asiento_.numero || !asiento_.fecha.isValid()) rechaza(QStringLiteral("El asiento debe tener número y fecha."));
    // An entry that does not balance may be stored, but with its unfinished mark. Without messages
    // the mark is set silently; with them the user can decline, which abandons the save. Entries
    // already marked skip the question.
    if (!asiento_.porAcabar && asiento_.sumaDebe != asiento_.sumaHaber) {
        if (NoMensajes) asiento_.porAcabar = true;
        else if (MsgSiNo(QStringLiteral("La suma de las partidas debe no coincide con la de las partidas haber.\r\n"
                                        "¿Desea marcar el asiento como no terminado?"), 2))
            asiento_.porAcabar = true;
        else throw EAbort();
    }
    if (!ExcepcionAccesoContable && asiento_.fecha < c.fechaAccesoContable)
        rechazaAcceso(QStringLiteral("La fecha del asiento debe ser igual o superior a la fecha de acceso contable, %1.")
                          .arg(FechaCorta(c.fechaAccesoContable)));
    if (!asiento_.porAcabar) {
        for (const PartidaAsiento& p : lineas_) {
            const QString sub = !p.subcuentaDebe.isEmpty() ? p.subcuentaDebe : p.subcuentaHaber;
            // An income or expense line is complete when it has both its tax link and its
            // counterpart; lines of other groups are not examined. The first incomplete line
            // settles the matter, hence the break below.
            if (!Empieza(sub, {"6", "7"}) || (p.enlaceIVA && p.enlaceContrapartida)) continue;
            if (NoMensajes) {
                asiento_.porAcabar = EnlazarPorcentaje && !Ledgrid;
            } else {
                const int r = MsgSiNoCancelar(
                    QStringLiteral("Tiene al menos una partida de ingreso o gasto sin contrapartida o enlace de IVA.\r\n"
                                   "¿Desea marcar el asiento como no terminado para poder revisarlo posteriormente?\r\n"
                                   "Pulse Cancelar para seguir modificándolo."), 3);
                // 2 goes back to editing without saving, 0 sets the mark, and another answer saves
                // the entry unmarked.
                if (r == 2) throw EAbort();
                if (r == 0) asiento_.porAcabar = true;
            }
            break;
        }
    }
    // An origin key is never cut into another document's key.
    const int ancho = longitudProcedeDe();
    for (const PartidaAsiento& p : lineas_)
        if (p.procedeDe.size() > ancho)
            throw EVelmora(QStringLiteral("El origen \"%1\" del asiento no cabe en la columna PROCEDEDE (%2 caracteres).")
                               .arg(p.procedeDe).arg(ancho));
}

// Replaces all stored lines and analytic rows instead of working out what changed. It runs in the
// caller's transaction, so the deletions and the new rows take effect together with the header or
// not at all.
void TDMAsientos::GuardaLineasMem(db::Transaction& t)
{
    const ContextoEmpresa& c = general_.contexto();
    auto clave = [&](db::Query& q) {
        q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
            .bind(QStringLiteral("ASI"), asiento_.codigo);
    };
    {
        db::Query d(t, QStringLiteral("DELETE FROM PARTIDAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGOASIENTO = :ASI"));
        clave(d);
        d.execute();
    }
    std::vector<const PartidaAsiento*> orden;
    for (const PartidaAsiento& p : lineas_) orden.push_back(&p);
    // Debit lines are stored first and credit lines after them, each side in order of place, and
    // POSICION is numbered anew from 1. Places 1 debit, 2 credit and 3 debit are written in the
    // order 1, 3, 2. The sort uses pointers, so the lines in memory keep their own order and
    // places.
    std::stable_sort(orden.begin(), orden.end(), [](const PartidaAsiento* a, const PartidaAsiento* b) {
        // A line whose ordenDebeHaber is still 0 has its side worked out from the debit
        // sub-account, by the same rule as in PostPartida.
        const int oa = a->ordenDebeHaber ? a->ordenDebeHaber : (a->subcuentaDebe.isEmpty() ? 2 : 1);
        const int ob = b->ordenDebeHaber ? b->ordenDebeHaber : (b->subcuentaDebe.isEmpty() ? 2 : 1);
        return oa != ob ? oa < ob : a->posicion < b->posicion;
    });
    db::Query ins(t, QStringLiteral(
        "INSERT INTO PARTIDAS (CODEMPRESA, EJERCICIO, CODIGOASIENTO, CODIGO, POSICION, SUBCUENTADEBE, SUBCUENTAHABER, "
        "CONCEPTO, IMPORTEDEBE, IMPORTEHABER, DOCUMENTO, PROCEDEDE, ENLACEPORCENTAJE, ENLACEIVA, ENLACEREQ, ENLACERET, "
        "ENLACEIVAISP, ENLACECONTRAPARTIDA, PUNTEO, INCLUIR347, TIPOOPERACION, REFERENCIA) VALUES (:EMP, :EJ, :ASI, :COD, "
        ":POS, :SD, :SH, :CON, :ID, :IH, :DOC, :PROC, :EP, :EIVA, :EREQ, :ERET, :EISP, :ECON, :PUN, :I347, :TIPO, :REF)"));
    int n = 0;
    for (const PartidaAsiento* p : orden) {
        clave(ins);
        // The code is stored unchanged while the place is renumbered, so the links between lines
        // and the analytic rows still point to the right line.
        ins.bind(QStringLiteral("COD"), p->codigo).bind(QStringLiteral("POS"), ++n)
            .bind(QStringLiteral("SD"), Txt(p->subcuentaDebe, 15)).bind(QStringLiteral("SH"), Txt(p->subcuentaHaber, 15))
            .bind(QStringLiteral("CON"), Txt(p->concepto, 255)).bind(QStringLiteral("ID"), Opt(p->importeDebe))
            .bind(QStringLiteral("IH"), Opt(p->importeHaber)).bind(QStringLiteral("DOC"), Txt(p->documento, 30))
            .bind(QStringLiteral("PROC"), Txt(p->procedeDe, 1000)).bind(QStringLiteral("EP"), Opt(p->enlacePorcentaje))
            .bind(QStringLiteral("EIVA"), Opt(p->enlaceIVA)).bind(QStringLiteral("EREQ"), Opt(p->enlaceREQ))
            .bind(QStringLiteral("ERET"), Opt(p->enlaceRET)).bind(QStringLiteral("EISP"), Opt(p->enlaceIVAISP))
            .bind(QStringLiteral("ECON"), Opt(p->enlaceContrapartida)).bind(QStringLiteral("PUN"), p->punteo ? 1 : 0)
            .bind(QStringLiteral("I347"), p->incluir347 ? 1 : 0).bind(QStringLiteral("TIPO"), Txt(p->tipoOperacion, 3))
            .bind(QStringLiteral("REF"), Txt(p->referencia, 250));
        ins.execute();
    }
    {
        db::Query d(t, QStringLiteral("DELETE FROM PARTIDAANALITICA WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGOASIENTO = :ASI"));
        clave(d);
        d.execute();
    }
    db::Query an(t, QStringLiteral("INSERT INTO PARTIDAANALITICA (CODEMPRESA, EJERCICIO, CODIGOASIENTO, CODIGOPARTIDA, CODIGO, "
                                   "NIVEL1, NIVEL2, NIVEL3, IMPORTE) VALUES (:EMP, :EJ, :ASI, :PAR, :COD, :N1, :N2, :N3, :IMP)"));
    for (const PartidaAnalitica& a : analitica_) {
        clave(an);
        an.bind(QStringLiteral("PAR"), a.codigoPartida).bind(QStringLiteral("COD"), a.codigo)
            .bind(QStringLiteral("N1"), Opt(a.nivel1)).bind(QStringLiteral("N2"), Opt(a.nivel2))
            .bind(QStringLiteral("N3"), Opt(a.nivel3)).bind(QStringLiteral("IMP"), Opt(a.importe));
        an.execute();
    }
}

int TDMAsientos::GuardaAsiento()
{
    if (estadoAsiento_ == Estado::Ninguno) throw EVelmora(QStringLiteral("No hay ningún asiento en edición."));
    // A line still in edition is posted first, and its checks may refuse it and stop the save.
    if (estadoLinea_ != Estado::Ninguno) PostPartida();
    // enlaza skips the sums under NoRecalcular, so they are computed here before the balance check
    // and the header use them.
    refrescaTotales();
    const ContextoEmpresa& c = general_.contexto();
    // Two postings at once may compute the same code and number: the unique keys refuse the
    // second, which takes the next ones and tries again.
    db::RenumberingInsert save;
    save.attempts = 20;
    // The whole block is one attempt, with its own checks and its own transaction. A repeated
    // attempt therefore starts from the beginning with the new code and number.
    save.insert = [&] {
        compruebaAntesDeGuardar();
        db::Transaction t(general_.DBGeneral());
        const bool nuevo = estadoAsiento_ == Estado::Insertando;
        db::Query q(t, nuevo ? QStringLiteral(
            "INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO, FECHA, PORACABAR, ORDEN, DESCRIPCION, SUMADEBE, "
            "SUMAHABER, OBSERVACIONES, INCLUIR347, UTILIDAD, FECHAFISCAL, RECTIFICAEJERCICIO, RECTIFICAPERIODO) VALUES "
            "(:EMP, :EJ, :COD, :NUM, :FECHA, :PA, :ORDEN, :DES, :SD, :SH, :OBS, :I347, :UTIL, :FF, :REJ, :RPER)")
                             : QStringLiteral(
            "UPDATE ASIENTOS SET NUMERO = :NUM, FECHA = :FECHA, PORACABAR = :PA, ORDEN = :ORDEN, DESCRIPCION = :DES, "
            "SUMADEBE = :SD, SUMAHABER = :SH, OBSERVACIONES = :OBS, INCLUIR347 = :I347, UTILIDAD = :UTIL, "
            "FECHAFISCAL = :FF, RECTIFICAEJERCICIO = :REJ, RECTIFICAPERIODO = :RPER "
            "WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
        // Both statements use the same parameter names, so one chain of binds serves the insert
        // and the update.
        q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
            .bind(QStringLiteral("COD"), asiento_.codigo).bind(QStringLiteral("NUM"), Opt(asiento_.numero))
            .bind(QStringLiteral("FECHA"), asiento_.fecha).bind(QStringLiteral("PA"), asiento_.porAcabar ? 1 : 0)
            .bind(QStringLiteral("ORDEN"), Opt(asiento_.orden)).bind(QStringLiteral("DES"), Txt(asiento_.descripcion, 255))
            .bind(QStringLiteral("SD"), RedondeaDecimales(2, asiento_.sumaDebe))
            .bind(QStringLiteral("SH"), RedondeaDecimales(2, asiento_.sumaHaber))
            .bind(QStringLiteral("OBS"), Txt(asiento_.observaciones, 1 << 30))
            .bind(QStringLiteral("I347"), asiento_.incluir347 ? 1 : 0).bind(QStringLiteral("UTIL"), Txt(asiento_.utilidad, 3))
            .bind(QStringLiteral("FF"), asiento_.fechaFiscal.isValid() ? db::Value(asiento_.fechaFiscal) : db::Value(db::Null{}))
            .bind(QStringLiteral("REJ"), Opt(asiento_.rectificaEjercicio))
            .bind(QStringLiteral("RPER"), Txt(asiento_.rectificaPeriodo, 2));
        q.execute();
        GuardaLineasMem(t);
        t.commit();
    };
    save.renumber = [this] {
        // False means that the entry may not be renumbered: it was already stored, or its number
        // was chosen by hand.
        if (!numerosAutomaticos_) return false;
        // Changing the header is enough, because lines and analytic rows do not hold the entry
        // code in memory; GuardaLineasMem binds it as it writes.
        asiento_.codigo = NuevoCodigoAsiento();
        asiento_.numero = NuevoNumeroAsiento();
        return true;
    };
    try {
        save.run();
    } catch (const db::Error& e) {
        throw EVelmora(QStringLiteral("Ha habido un problema guardando el asiento:\r\n") + e.message());
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("Ha habido un problema guardando el asiento:\r\n") + TextoExcepcion(e));
    }
    // The entry now exists in the database, so a second save must update it and keep its code.
    estadoAsiento_ = Estado::Editando;
    numerosAutomaticos_ = false;
    return asiento_.codigo;
}

// Deletes a stored entry and, when the link is active, releases the billing documents it came
// from. Two databases take part, each with its own transaction, and nothing is committed until the
// work on both has been prepared.
void TDMAsientos::EliminaAsiento(int codigo)
{
    const ContextoEmpresa& c = general_.contexto();
    if (c.ejercicioCerrado && !ExcepcionAccesoContable) rechazaAcceso(QStringLiteral("El ejercicio está cerrado."));
    db::Transaction t(general_.DBGeneral());
    QDate fecha;
    {
        db::Query q(t, QStringLiteral("SELECT FECHA FROM ASIENTOS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
        q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
            .bind(QStringLiteral("COD"), codigo).execute();
        if (!q.next()) throw EVelmora(QStringLiteral("No se encuentra el asiento con código %1").arg(codigo));
        fecha = q.field(0).asDate();
    }
    if (!ExcepcionAccesoContable && fecha.isValid() && fecha < c.fechaAccesoContable)
        rechazaAcceso(QStringLiteral("La fecha del asiento debe ser igual o superior a la fecha de acceso contable, %1.")
                          .arg(FechaCorta(c.fechaAccesoContable)));
    // The origin keys are read now because they live in the lines deleted further down. DISTINCT
    // gives one update for each document, however many lines carry its key.
    QStringList origenes;
    {
        db::Query q(t, QStringLiteral("SELECT DISTINCT PROCEDEDE FROM PARTIDAS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ "
                                      "AND CODIGOASIENTO = :COD AND PROCEDEDE IS NOT NULL AND PROCEDEDE <> '' ORDER BY 1"));
        q.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
            .bind(QStringLiteral("COD"), codigo).execute();
        while (q.next()) origenes << q.field(0).asString();
    }
    std::unique_ptr<db::Transaction> tEnlace;
    if (ModificarFacturacion && !ForzarEliminacion && enlace_->EnlaceActivo() && !origenes.isEmpty()) {
        try {
            if (!dbEnlace_) throw EVelmora(QStringLiteral("No hay conexión con el programa de facturación."));
            tEnlace = std::make_unique<db::Transaction>(*dbEnlace_);
            for (const QString& o : origenes) {
                const SentenciaEnlace s = enlace_->SentenciaModificaAsiento(o, QStringLiteral("NULL"));
                db::Query q(*tEnlace, s.sql);
                for (const auto& v : s.valores) q.bind(v.first, v.second);
                q.execute();
            }
        } catch (const std::exception& e) {
            qCWarning(lcLedgrid).noquote() << "No se ha podido modificar el documento de origen:" << TextoExcepcion(e).replace(QLatin1Char(QChar::LineFeed), QLatin1Char(' '));
            // Dropping this transaction leaves tEnlace empty, so the commit at the end is skipped.
            // Without ErrorEnlace the failure stays in the log and the entry is deleted all the
            // same.
            tEnlace.reset();
            if (ErrorEnlace) {
                const QString base = QStringLiteral("No se ha podido modificar el hecho contable que originó el asiento.");
                if (NoMensajes) throw EVelmora(base);
                if (!c.modoRecuperacion) {
                    MsgAlerta(base + QStringLiteral("\r\nEs posible que esté siendo utilizado en el programa de facturación.\r\n"
                                                    "Espere unos instantes y vuelva a intentarlo."));
                } else if (MsgSiNo(base + QStringLiteral("\r\nEs posible que esté siendo utilizado en el programa de facturación.\r\n"
                                                         "¿Desea forzar la eliminación del asiento ignorando este dato?"), 2)) {
                    MsgAlerta(QStringLiteral("Para eliminar el asiento pulse nuevamente el botón eliminar.\r\n"
                                             "Asegúrese de que este asiento debe ser eliminado utilizando este proceso."));
                    // Agreeing does not delete anything yet: the call still aborts, and the next
                    // one skips the billing update because of this flag.
                    ForzarEliminacion = true;
                }
                throw EAbort();
            }
        }
    }
    // Analytic rows go first, then lines, then the header, so no row is left without its parent
    // along the way.
    for (const char* tabla : {"PARTIDAANALITICA", "PARTIDAS"}) {
        db::Query d(t, QStringLiteral("DELETE FROM %1 WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGOASIENTO = :COD")
                           .arg(QString::fromLatin1(tabla)));
        d.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
            .bind(QStringLiteral("COD"), codigo).execute();
    }
    db::Query d(t, QStringLiteral("DELETE FROM ASIENTOS WHERE CODEMPRESA = :EMP AND EJERCICIO = :EJ AND CODIGO = :COD"));
    d.bind(QStringLiteral("EMP"), c.codEmpresa).bind(QStringLiteral("EJ"), c.ejercicioNumero())
        .bind(QStringLiteral("COD"), codigo).execute();
    t.commit();
    // The billing side is committed after the deletion, so a document is not released while its
    // entry still exists.
    if (tEnlace) tEnlace->commit();
    // The permission to ignore the billing program covers a single deletion.
    ForzarEliminacion = false;
}
