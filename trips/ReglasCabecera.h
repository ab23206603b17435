#pragma once
// Trip header rules on goods, container, dates, movement kind and allowances that other code
// calls too.
#include <QDate>
#include <QString>
#include <QStringList>

class TDMViajes;
namespace db {
class RecordSet;
}

// Warnings for a container number: empty when it is valid. Eleven characters are checked as one
// number; anything else item by item (split at blanks, "-" and "/").
QStringList AvisosMatriculaContenedor(const QString& contenedor);

// Warns when another trip of the company has the same container (or customer reference) with a
// loading date on the same day; only while the trip is being edited. True when it warned.
bool AvisaContenedorRepetido(TDMViajes& dm, const QString& contenedor, const QDate& fechaCarga);
bool AvisaReferenciaRepetida(TDMViajes& dm, const QString& referencia1, const QString& referencia2, const QDate& fechaCarga);

// Saves the open trip and moves it to another year under the next number of that year, with
// its children; every check of a save runs. Leaves it open and in edit under its new key.
void CambiaAnoViaje(TDMViajes& dm, int ano);

// The e-mail of a carrier's contact by name; empty when none (a failed look-up included).
QString EmailContactoTransportista(TDMViajes& dm, int transportista, const QString& contacto);
// Writes a contact's e-mail into TRANSCONTACTOEMAIL: when empty at once, when different on Yes.
void EmailDelContacto(db::RecordSet& r, const QString& email, const QString& pregunta);
// The same on any e-mail field of a record.
void EmailDelContacto(db::RecordSet& r, const QString& campo, const QString& email, const QString& pregunta);
