#pragma once
// The SEPA file of a remittance: direct debit (instrument 4, pain.008.001.02) or credit
// transfer (instrument 1, pain.001.001.03), built from the remittance data module.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class TDMRemRemesa;
class TContextoSesion;
struct TMovimientoRemesa;

namespace treasury {

// Instruments that produce a file.
constexpr int kMedioPagoTransferencia = 1;
constexpr int kMedioPagoAdeudo = 4;

// The file of the open remittance: the document's text, its warnings, and the errors no
// confirmation can override (amounts of 0 or below, invalid IBANs).
struct TDocumentoRemesa {
    QByteArray contenido;
    QStringList advertencias;
    QStringList errores;
    QString msgId, pmtInfId;
};
TDocumentoRemesa ConstruyeDocumentoRemesa(TDMRemRemesa& dm);
// The error of a direct debit whose counterparty's bank account holds no mandate (reference and
// signature date): the file is not written.
QString ErrorSinMandato(const TMovimientoRemesa& m);

// The rules of the payment-file schemas a written file must meet (well-formed, no empty
// element, BIC, IBAN, amounts and dates in their shapes): one Spanish message per fault, none
// when the file may be handed to the bank.
QStringList ValidaFicheroSepa(const QByteArray& contenido);

// The first check that stops a generation ("" when none): no movements, an instrument that
// writes no file, a direct debit towards a bank without presenter reference.
QString CompruebaRemesaGenerable(const TDMRemRemesa& dm);

// Builds the open remittance's file, asks about its warnings (OK/Cancel, Cancel by default),
// writes it beside `ruta`, marks the remittance generated (a confirmed one stays confirmed) with
// today's date and the file's identifiers without committing, puts the file in place (rename),
// and then commits the mark: the remittance is never marked without its file. A failed commit
// removes the new file. True when the file was written; errors are shown ("Ha ocurrido un error
// generando el fichero de la remesa:").
bool GeneraFicheroRemesa(TDMRemRemesa& dm, const QString& ruta);
// Tests only: called at each step of the generation ("escrito": the file written beside its
// place; "marcado": the mark written, not committed; "en su sitio": the file in place, the mark
// not committed).
std::function<void(const char* paso)>& PasoRemesaFichero();

// The whole operation on remittance `codigo`: checks in order (warnings), for a remittance
// generated before the question whether to write it again (keeping its identifiers), the file
// dialog proposing "Remesa<code>.xml", the file. True when written; nothing is said when the
// remittance does not exist.
bool GenerarRemesa(TContextoSesion& sesion, int codigo);

} // namespace treasury
