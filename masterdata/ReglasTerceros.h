#pragma once
// Rules shared by the companies' third parties (customers and carriers): empty values, copies
// of child rows to another owner, certificate expiry proposals, required data before a save and
// the contact's full name.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

namespace db {
class RecordSet;
class Transaction;
} // namespace db

namespace masterdata {

// Null, invalid or blank text.
bool EsVacio(const QVariant& v);
// dd/MM/yyyy.
QString FechaCorta(const QDate& d);
// The first column of the first row as a whole number (0 when none or null); values bound.
int EnteroConsulta(db::Transaction& t, const QString& sql, const QVariantMap& parametros);
// The first column of every row as whole numbers, in the query's order; values bound.
QList<int> EnterosConsulta(db::Transaction& t, const QString& sql, const QVariantMap& parametros);

// Copies the rows of `tabla` owned by (empresa, codigo in `columnaTitular`), with `cambios`
// written over each row; `porFila`, when given, may change a row further before its insert.
// Returns the number of rows copied.
int CopiaFilas(db::Transaction& t, const QString& tabla, const QString& columnaTitular, int empresa, int codigo,
                const QVariantMap& cambios, const std::function<void(QVariantMap&)>& porFila = {});

// A received certificate proposes its expiry `meses` later: set at once when the expiry is
// empty, otherwise after the question (`pregunta` with %1 = the proposed date).
void ProponeCaducidad(db::RecordSet& r, const QString& recepcion, const QString& caducidad, int meses, const QString& pregunta);

// Refuses the save (db::Refused) naming the empty required data, in the order given.
void CompruebaObligatorios(const db::RecordSet& r, const QList<QPair<QString, QString>>& campoEtiqueta);

// A block flag set to 1 sets its warn flag too.
void EnlazaBloqueo(db::RecordSet& r, const QString& aviso, const QString& bloqueo);

// "Tratamiento Nombre Apellido1 Apellido2" without empty parts.
QVariant NombreCompletoContacto(const db::RecordSet& r);

// Opens `r` (parameters EMPRESA and CODIGO) on one record of the company; CODIGO -1 opens it
// empty for a new row. False when the record does not exist.
bool AbreFicha(db::RecordSet& r, db::Transaction& t, int empresa, int codigo);
// Writes a record (`conjuntos` first) and its child lists in `t`: deletes children first, then
// changes owner first; `antesDeConfirmar` runs last (a refusal rolls all of it back, the caches
// kept for another try); committed keeping the transaction, the caches taken as saved.
void GuardaConHijos(db::Transaction& t, const QList<db::RecordSet*>& conjuntos, const std::function<void()>& antesDeConfirmar = {});
// AbreFicha that also gives the record's code and NIF as opened (false, untouched, when none).
bool ConsultaFicha(db::RecordSet& r, db::Transaction& t, int empresa, int codigo, int& codigoInicial, QString& nifInicial);
// A new record of the company appended empty on `r`, then CreaAlInstante.
void NuevaFicha(db::RecordSet& r, db::Transaction& t, int empresa, bool crearAlInstante, bool& sinComprobar,
                const std::function<void()>& guarda);
// Posts the record when in edit, lets each child list follow its key (the owner's column of
// each list) and writes the record with its lists as GuardaConHijos does.
void GuardaTitular(db::Transaction& t, db::RecordSet& titular, const QList<QPair<db::RecordSet*, QString>>& hijos,
                   const std::function<void()>& antesDeConfirmar = {});
// Gives the record the code `nuevo` and posts it without its checks; `sinComprobar`, when given,
// is raised meanwhile.
void CambiaCodigo(db::RecordSet& r, int nuevo, bool* sinComprobar = nullptr);
// Deletes in `t`, table by table in the order given, the rows of the company whose (table,
// column) pair holds `codigo`: a record with its child rows.
void BorraFilasTitular(db::Transaction& t, const QList<QPair<QString, QString>>& tablas, int empresa, int codigo);
// For a row just appended: when the company creates records at once, it is stored through
// `guarda` with `sinComprobar` raised meanwhile (no checks) and opened for editing.
void CreaAlInstante(db::RecordSet& r, bool crearAlInstante, bool& sinComprobar, const std::function<void()>& guarda);

// VAT class of a country code: "GEN" for ES, "INT" for another EU member, else "EXP".
QString ClaseIvaPais(const QString& pais);

// DIAPAGO1..DIAPAGO3 take empty or 1..31; any other value is refused.
void ValidaDiasPago(db::RecordSet& r);

// Warns when a Spanish NIF/CIF (country ES or none) has a wrong control character; the value is
// kept: the warning never refuses it. Identifiers of other countries are not checked.
void AvisaNifIncorrecto(const QString& nif, const QString& pais);

// Tells (information notice) that another third party has the same NIF. `consulta` lists the
// CODIGO and NOMBRE holding the NIF, in code order; `quien` names the kind ("cliente", ...).
// Told when more than one holds it, or one while `nuevo` or with `nifCambiado`.
void AvisaNifRepetido(db::Transaction& t, const QString& consulta, const QVariantMap& parametros, bool nuevo, bool nifCambiado,
                      const QString& quien);

// A bank row with a non-empty invalid IBAN is refused before its post; deleting the owner's
// preferred bank (`BANCOPREFERIDO` = the row's `campoCodigo`) clears it, `editaTitular` first.
void ReglasBancosTitular(db::RecordSet& bancos, db::RecordSet& titular, const QString& campoCodigo,
                         const std::function<void()>& editaTitular);

// Reopens each child list of a record under the same parameters (its owner's key), every row read.
void AbreHijos(db::Transaction& t, const QList<db::RecordSet*>& hijos, const QVariantMap& parametros);
// Parameters EMPRESA and CODIGO taken from the owner's row.
QVariantMap ClaveTitular(const db::RecordSet& titular);
// Whether an open list holds changes not saved.
bool HayCambiosEn(const QList<const db::RecordSet*>& conjuntos);
// Drops the edit and the cached changes of every open list (closed too when asked), in the
// order given, then rolls `t` back.
void DescartaCambios(db::Transaction& t, const QList<db::RecordSet*>& conjuntos, bool cerrar = false);

// Cached child rows follow their owner's key (EMPRESA and `columnaTitular`) after a renumbering.
void SigueClaveTitular(db::RecordSet& hijos, const QString& columnaTitular, const QVariant& empresa, const QVariant& codigo);

} // namespace masterdata
