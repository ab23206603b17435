/*
 * Turns a remittance into the SEPA XML handed to the bank, a direct debit or a credit transfer
 * according to its instrument, and marks the remittance as generated. GenerarRemesa opens the
 * remittance, refuses those that cannot give a file, asks for a path and hands over to
 * GeneraFicheroRemesa. That one has ConstruyeDocumentoRemesa build the bytes, passes them through
 * ValidaFicheroSepa and only then touches disk and database. Problems in the data are gathered as
 * texts, so the clerk sees them together. The order of writing, committing and renaming in
 * GeneraFicheroRemesa keeps file and REMESA row in step and must not be changed lightly.
 */
#include "treasury/RemesaFichero.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "treasury/Remesa.h"
#include "treasury/sepa/SEPACreditTransfer.h"
#include "treasury/sepa/SEPADirectDebit.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"
#include "base/Reloj.h"

namespace treasury {
namespace {

const QString kErrorFichero = QStringLiteral("Ha ocurrido un error generando el fichero de la remesa:\r\n");

// Built from the two codes alone, so a file generated again repeats the same reference: remittance
// 12 with movement 345 gives "12-345".
QString endToEnd(int remesa, int movimiento) { return QStringLiteral("%1-%2").arg(remesa).arg(movimiento); }

// Sequence types a mandate may name; anything else counts as not recorded.
bool secuenciaValida(const QString& s)
{
    // The comparison is exact, upper case included: "frst" is not accepted and its debit falls
    // back to RCUR.
    return s == QLatin1String("FRST") || s == QLatin1String("RCUR") || s == QLatin1String("OOFF") || s == QLatin1String("FNAL");
}

// The identifier of the block of a sequence type: the kept one for the first block, derived
// from it for the others so that a file written again carries the same ones.
QString idBloque(const QString& base, int indice, const QString& secuencia)
{
    // Cutting the base to 30 characters leaves room for the dash and the four-letter type, 35 in
    // all, the longest identifier SEPA allows. Base "ABC" with FRST as second block gives
    // "ABC-FRST". Two derived ones never clash, since a type has a single block.
    return indice == 0 ? base : base.left(30) + QLatin1Char('-') + secuencia;
}

// An empty BIC passes, because the builders then write the "not provided" identifier in its place;
// only one that is present and malformed is an error.
void compruebaBic(const QString& bic, const QString& quien, QStringList& errores)
{
    if (!bic.isEmpty() && !IsValidBic(bic)) errores << QStringLiteral("El BIC \"%1\" de %2 no es válido.").arg(bic, quien);
}

// Unlike the BIC, the IBAN is compulsory, so an empty one has its own message.
void compruebaIban(const QString& iban, const QString& quien, QStringList& errores)
{
    if (iban.isEmpty()) errores << QStringLiteral("Falta la cuenta IBAN de %1.").arg(quien);
    else if (!IsValidIban(iban)) errores << QStringLiteral("La cuenta IBAN \"%1\" de %2 no es válida.").arg(iban, quien);
}

// Leaf elements whose text has a fixed shape in the payment-file schemas.
void compruebaElemento(const XmlElement& e, const QString& ruta, QStringList& errores)
{
    const QString nombre = e.localName();
    const QString texto = e.text();
    // Puts the element, its text and its path before the reason, so that the clerk can find the
    // place in the file.
    const auto mal = [&](const QString& motivo) {
        errores << QStringLiteral("%1 \"%2\" (%3): %4").arg(nombre, texto, ruta, motivo);
    };
    // Text of blanks alone counts as empty, whatever the element. Returning here avoids a second
    // message about the shape of the same element.
    if (texto.trimmed().isEmpty()) {
        errores << QStringLiteral("El elemento %1 (%2) está vacío.").arg(nombre, ruta);
        return;
    }
    // A BIC has 8 characters, or 11 with the branch. The patterns are static so that they are
    // built once and not for each element of a long file.
    static const QRegularExpression bic(QStringLiteral("^[A-Z]{6}[A-Z2-9][A-NP-Z0-9]([A-Z0-9]{3})?$"));
    // Looks at the shape only: country letters, two digits and up to 30 more characters. The check
    // digits are not calculated here.
    static const QRegularExpression iban(QStringLiteral("^[A-Z]{2}[0-9]{2}[a-zA-Z0-9]{1,30}$"));
    // A point and at most two decimals: "1234.5" and "1234.50" match, while "1234,50", "-3.00" and
    // "1.234" do not.
    static const QRegularExpression importe(QStringLiteral("^[0-9]{1,15}(\\.[0-9]{1,2})?$"));
    static const QRegularExpression fecha(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (nombre == QLatin1String("BIC") || nombre == QLatin1String("BICFI")) {
        if (!bic.match(texto).hasMatch()) mal(QStringLiteral("no es un BIC válido."));
    } else if (nombre == QLatin1String("IBAN")) {
        if (!iban.match(texto).hasMatch()) mal(QStringLiteral("no es una cuenta IBAN válida."));
    } else if (nombre == QLatin1String("InstdAmt") || nombre == QLatin1String("CtrlSum")) {
        if (!importe.match(texto).hasMatch()) mal(QStringLiteral("no es un importe válido."));
    } else if (nombre == QLatin1String("ReqdColltnDt") || nombre == QLatin1String("ReqdExctnDt") || nombre == QLatin1String("DtOfSgntr")) {
        // Both tests are needed: 2024-02-30 fits the pattern but is no day of the calendar.
        if (!fecha.match(texto).hasMatch() || !QDate::fromString(texto, Qt::ISODate).isValid()) mal(QStringLiteral("no es una fecha válida."));
    } else if (nombre == QLatin1String("Ustrd")) {
        if (texto.size() > 140) mal(QStringLiteral("tiene más de 140 caracteres."));
    }
}

// Walks the tree depth first and checks only the leaves, carrying the path for the messages, such
// as "Document/CstmrDrctDbtInitn/GrpHdr/MsgId". Local names are used, so a namespace prefix makes
// no difference.
void recorre(const XmlElement& e, const QString& ruta, QStringList& errores)
{
    const QString aqui = ruta.isEmpty() ? e.localName() : ruta + QLatin1Char('/') + e.localName();
    if (!e.hasChildElements()) {
        compruebaElemento(e, aqui, errores);
        return;
    }
    for (const XmlElement& hijo : e.childElements()) recorre(hijo, aqui, errores);
}

} // namespace

// To be called only when the reference or the signing date is missing: it does not check that
// itself, and with a reference present it blames the date.
QString ErrorSinMandato(const TMovimientoRemesa& m)
{
    // A movement without counterparty type is taken as a customer's.
    const bool cliente = m.ContraTipo.isEmpty() || m.ContraTipo == QLatin1String("Cliente");
    const QString quien = (cliente ? QStringLiteral("El cliente ") : QStringLiteral("La contraparte "))
        + (m.CliNombre.isEmpty() ? QString::number(m.CliCodigo) : QStringLiteral("%1 (%2)").arg(m.CliNombre).arg(m.CliCodigo));
    const QString falta = m.MandatoReferencia.isEmpty() ? QStringLiteral("no tiene mandato de adeudo SEPA")
                                                        : QStringLiteral("no tiene la fecha de firma de su mandato de adeudo SEPA");
    return QStringLiteral("%1 %2 (movimiento %3): indique la referencia y la fecha de firma del mandato en su cuenta "
                          "bancaria (ficha del cliente, «Bancos»).")
        .arg(quien, falta)
        .arg(m.Codigo);
}

// Parses the finished bytes again instead of trusting the objects that made them. An empty list
// means that the checks passed; content that cannot be parsed comes back as an entry with the
// parser's message, not as an exception.
QStringList ValidaFicheroSepa(const QByteArray& contenido)
{
    QStringList errores;
    try {
        const XmlDocument doc = XmlDocument::fromBytes(contenido);
        const XmlElement raiz = doc.root();
        if (raiz.isNull() || raiz.localName() != QLatin1String("Document") || !raiz.hasChildElements())
            return {QStringLiteral("El fichero no contiene ningún documento de pago.")};
        // The first child tells the kind of message; any other name is refused before the leaves
        // are walked.
        const QString nombre = raiz.firstChildElement().localName();
        if (nombre != QLatin1String("CstmrDrctDbtInitn") && nombre != QLatin1String("CstmrCdtTrfInitn"))
            return {QStringLiteral("El documento %1 no es un adeudo ni una transferencia.").arg(nombre)};
        recorre(raiz, QString(), errores);
    } catch (const std::exception& e) {
        errores << TextoExcepcion(e);
    }
    return errores;
}

// Returns the first reason that prevents a file, or an empty text when there is none. It reads
// only what is already loaded and changes nothing.
QString CompruebaRemesaGenerable(const TDMRemRemesa& dm)
{
    const TRemesaCabecera& r = dm.Remesa();
    if (dm.Movimientos().isEmpty()) return QStringLiteral("La remesa seleccionada no contiene movimientos asignados.");
    if (r.MedioPago != kMedioPagoTransferencia && r.MedioPago != kMedioPagoAdeudo)
        return QStringLiteral("La remesa seleccionada tiene una forma de pago que no genera fichero.");
    // Only direct debits need the presenter reference, which they carry as the creditor
    // identifier; transfers identify the company by its CIF.
    if (r.MedioPago == kMedioPagoAdeudo && r.DestinoReferenciaPresentador.isEmpty())
        return QStringLiteral("La remesa seleccionada tiene como destino un banco sin referencia de presentador.");
    return {};
}

// Data errors do not stop the building: they go to res.errores while the document is completed
// with whatever values there are, so the caller must find that list empty before using
// res.contenido. The identifiers returned are those the document really carries, kept or new,
// ready to be stored.
TDocumentoRemesa ConstruyeDocumentoRemesa(TDMRemRemesa& dm)
{
    const TRemesaCabecera& r = dm.Remesa();
    const TAjustesEmpresa& empresa = dm.Sesion().Empresa();
    TDocumentoRemesa res;
    const QString destino = QStringLiteral("la cuenta de destino de la remesa");
    compruebaIban(r.DestinoIBAN, destino, res.errores);
    auto quien = [](const TMovimientoRemesa& m) {
        return QStringLiteral("la contraparte %1 (movimiento %2)").arg(m.CliNombre.isEmpty() ? m.ContraTipo + QLatin1Char(' ') + QString::number(m.CliCodigo)
                                                                              : m.CliNombre)
            .arg(m.Codigo);
    };

    if (r.MedioPago == kMedioPagoAdeudo) {
        TDirectDebitInitiation doc;
        // Without a kept identifier the document's own stays, and it is read back below so that it
        // can be stored.
        if (!r.SepaMsgId.isEmpty()) doc.setGrpHdrMsgId(r.SepaMsgId);
        doc.setGrpHdrInitgPtyName(empresa.EmpresaNombre);
        // The presenter reference as the creditor identifier is written: normalised.
        doc.setGrpHdrInitgPtyId(NormalizeSepaId(r.DestinoReferenciaPresentador));
        if (!r.FechaCargo.isValid()) res.errores << QStringLiteral("Falta la fecha de cobro solicitada de la remesa.");
        // One block per sequence type, in the order the movements first name them.
        QList<QString> secuencias;
        // Parallel to secuencias: the same index gives a type and its block. The blocks belong to
        // doc, so these pointers must not outlive it.
        QList<TDirectDebitPaymentInformation*> bloques;
        for (const TMovimientoRemesa& m : dm.Movimientos()) {
            // An unrecorded type shares the block of the explicit RCUR ones. Movements with RCUR,
            // FRST and nothing give two blocks: RCUR with two debits and FRST with one.
            const QString seq = secuenciaValida(m.MandatoSecuencia) ? m.MandatoSecuencia : QStringLiteral("RCUR");
            int i = secuencias.indexOf(seq);
            if (i < 0) {
                auto* b = doc.AppendPmtInfEntry(std::make_unique<TDirectDebitPaymentInformation>());
                b->setPmtTpInfLclInstrmCd(QStringLiteral("CORE"));
                b->setPmtTpInfSeqTp(seq);
                b->setReqdColltnDt(r.FechaCargo);
                b->setCdtrNm(empresa.EmpresaNombre);
                b->CdtrAcct().setIBAN(r.DestinoIBAN);
                b->CdtrAgt().setOthrID(sepa::kNotProvided);
                b->setCdtrSchmeIdIdPrvtIdOthrId(r.DestinoReferenciaPresentador);
                // The new block is not in the list yet, so the list's size is its index. With
                // nothing kept, the first block retains the identifier it already has and later
                // ones derive from it; with one kept, the first takes it as it is.
                if (!bloques.isEmpty() || !r.SepaPmtInfId.isEmpty())
                    b->setPmtInfId(idBloque(r.SepaPmtInfId.isEmpty() ? bloques.first()->PmtInfId() : r.SepaPmtInfId,
                                            int(bloques.size()), seq));
                secuencias << seq;
                bloques << b;
                i = int(bloques.size()) - 1;
            }
            auto* tx = bloques[i]->AppendDrctDbtTxInfEntry(std::make_unique<TDirectDebitTransactionInformation>());
            tx->setPmtIdEndToEndId(endToEnd(r.Codigo, m.Codigo));
            tx->setInstdAmt(m.Importe);
            // A bank charges only a debit whose mandate it holds: none is made up.
            if (m.MandatoReferencia.isEmpty() || !m.MandatoFechaFirma.isValid())
                res.errores << ErrorSinMandato(m);
            // Written even when missing: the error added above already prevents the file from
            // being saved.
            tx->DrctDbtTxMndtRltdInf().setMndtId(m.MandatoReferencia);
            tx->DrctDbtTxMndtRltdInf().setDtOfSgntr(m.MandatoFechaFirma);
            tx->DrctDbtTxMndtRltdInf().setAmdmntInd(false);
            tx->setDbtrNm(m.CliNombre);
            tx->DbtrAcct().setIBAN(m.CliIBAN);
            if (m.CliBICSWIFT.isEmpty()) tx->DbtrAgt().setOthrID(sepa::kNotProvided);
            else tx->DbtrAgt().setBIC(m.CliBICSWIFT);
            tx->setRmtInfUstrd(m.Vencimientos);
            if (m.Vencimientos.trimmed().isEmpty())
                res.errores << QStringLiteral("El movimiento %1 no tiene vencimientos que den el concepto del cobro.").arg(m.Codigo);
            compruebaBic(m.CliBICSWIFT, quien(m), res.errores);
            // Zero is refused as well as negative amounts, since a direct debit can only collect.
            if (m.Importe <= Currency())
                res.errores << QStringLiteral("El importe del movimiento %1 (%2) debe ser mayor que cero en una remesa de cobros.")
                                   .arg(m.Codigo)
                                   .arg(QString::fromStdString(m.Importe.toString(2)));
            compruebaIban(m.CliIBAN, quien(m), res.errores);
        }
        // What Validate reports are warnings, which the clerk may accept; entries in res.errores
        // admit no such choice.
        res.advertencias = doc.Validate();
        res.contenido = doc.SaveToBytes();
        res.msgId = doc.GrpHdrMsgId();
        // Only the first block's identifier is kept, because those of the others are derived from
        // it.
        res.pmtInfId = bloques.isEmpty() ? QString() : bloques.first()->PmtInfId();
    } else {
        // Any instrument other than the direct debit ends here, so CompruebaRemesaGenerable has to
        // have ruled out the rest beforehand.
        TCreditTransferInitiation doc;
        if (!r.SepaMsgId.isEmpty()) doc.setGrpHdrMsgId(r.SepaMsgId);
        doc.setGrpHdrInitgPtyName(empresa.EmpresaNombre);
        doc.setGrpHdrInitgPtyId(NormalizeSepaId(empresa.EmpresaCIF));
        if (!r.FechaCargo.isValid()) res.errores << QStringLiteral("Falta la fecha de ejecución de la remesa.");
        compruebaBic(r.DestinoBICSWIFT, destino, res.errores);
        // Transfers have no sequence types, so one block holds them all and its identifier needs
        // no derivation.
        auto* b = doc.AppendPmtInfEntry(std::make_unique<TCreditTransferPaymentInformation>());
        if (!r.SepaPmtInfId.isEmpty()) b->setPmtInfId(r.SepaPmtInfId);
        b->setReqdExctnDt(r.FechaCargo);
        b->setDbtrNm(empresa.EmpresaNombre);
        b->DbtrAcct().setIBAN(r.DestinoIBAN);
        if (r.DestinoBICSWIFT.isEmpty()) b->DbtrAgt().setOthrID(sepa::kNotProvided);
        else b->DbtrAgt().setBIC(r.DestinoBICSWIFT);
        for (const TMovimientoRemesa& m : dm.Movimientos()) {
            auto* tx = b->AppendCdtTrfTxInfEntry(std::make_unique<TCreditTransferTransactionInformation>());
            tx->setPmtIdEndToEndId(endToEnd(r.Codigo, m.Codigo));
            // A stored -125.50 is sent as 125.50; a movement stored as positive, a collection,
            // turns negative here and is reported below.
            const Currency importe = -m.Importe;   // payments are stored negative
            tx->setInstdAmt(importe);
            tx->setCdtrNm(m.CliNombre);
            tx->CdtrAcct().setIBAN(m.CliIBAN);
            if (m.CliBICSWIFT.isEmpty()) tx->CdtrAgt().setOthrID(sepa::kNotProvided);
            else tx->CdtrAgt().setBIC(m.CliBICSWIFT);
            // The text for the counterparty, who reads it as the payee; collections use
            // Vencimientos instead.
            tx->setRmtInfUstrd(m.VencimientosContraparte);
            if (m.VencimientosContraparte.trimmed().isEmpty())
                res.errores << QStringLiteral("El movimiento %1 no tiene vencimientos que den el concepto del pago.").arg(m.Codigo);
            compruebaBic(m.CliBICSWIFT, quien(m), res.errores);
            if (importe <= Currency())
                res.errores << QStringLiteral("El importe a transferir del movimiento %1 (%2) debe ser mayor que cero en una remesa de pagos.")
                                   .arg(m.Codigo)
                                   .arg(QString::fromStdString(importe.toString(2)));
            compruebaIban(m.CliIBAN, quien(m), res.errores);
        }
        res.advertencias = doc.Validate();
        res.contenido = doc.SaveToBytes();
        res.msgId = doc.GrpHdrMsgId();
        res.pmtInfId = b->PmtInfId();
    }
    return res;
}

// One hook for the whole process, returned by reference so that it can be assigned.
// GeneraFicheroRemesa calls it with the name of each step it has completed, and skips it while it
// is empty.
std::function<void(const char*)>& PasoRemesaFichero()
{
    static std::function<void(const char*)> f;
    return f;
}

// Expects an open remittance in dm. Returns true only when the file is in place and the mark
// committed; failures show their message here, so the caller needs none.
bool GeneraFicheroRemesa(TDMRemRemesa& dm, const QString& ruta)
{
    TDocumentoRemesa doc;
    try {
        doc = ConstruyeDocumentoRemesa(dm);
    } catch (const std::exception& e) {
        MensajeError(kErrorFichero + TextoExcepcion(e));
        return false;
    }
    if (!doc.errores.isEmpty()) {
        MensajeError(kErrorFichero + doc.errores.join(QStringLiteral("\r\n")));
        return false;
    }
    // Cancel is the default button, and any answer but OK leaves file and remittance untouched.
    if (!doc.advertencias.isEmpty()
        && MuestraMensaje(QStringLiteral("Se han encontrado las siguientes advertencias:\r\n\r\n") + doc.advertencias.join(QStringLiteral("\r\n")),
                          mbIconWarning, static_cast<quint16>(mbOKCancel | mbDefButton2))
               != idOK)
        return false;

    // The file as it will be written must pass the payment-file rules before the remittance changes.
    const QStringList invalido = ValidaFicheroSepa(doc.contenido);
    if (!invalido.isEmpty()) {
        MensajeError(kErrorFichero + QStringLiteral("El fichero generado no cumple el esquema SEPA:\r\n") + invalido.join(QStringLiteral("\r\n")));
        return false;
    }

    TRemesaCabecera& r = dm.Remesa();
    const TRemesaCabecera antes = r;
    const QDate hoy = dm.Hoy.isValid() ? dm.Hoy : reloj::hoy();
    const int empresa = dm.Sesion().EmpresaCodigo();
    // The file is written beside its place first; its identifiers are committed with the
    // remittance; the mark is written, not committed; the file takes its place; then the mark is
    // committed. Cut before the file is in place, nothing has changed but the identifiers kept;
    // cut after it, the file is there and the remittance is as it was, and generating it again
    // writes the same file with the same identifiers (a bank that has the first sees no second
    // message for the same debits); a commit that fails takes the new file away again.
    QSaveFile f(ruta);
    QString fallo;
    // A short write counts as a failure. QSaveFile writes to a temporary file until commit, so a
    // previous file at that path survives every cancellation.
    if (!f.open(QIODevice::WriteOnly)) fallo = f.errorString();
    else if (f.write(doc.contenido) != doc.contenido.size()) fallo = f.errorString();
    if (!fallo.isEmpty()) {
        f.cancelWriting();
        MensajeError(kErrorFichero + QStringLiteral("No se ha podido escribir el fichero \"%1\": %2").arg(ruta, fallo));
        return false;
    }
    const auto paso = [](const char* nombre) {
        if (PasoRemesaFichero()) PasoRemesaFichero()(nombre);
    };
    paso("escrito");
    // Skipped when the remittance already carries these identifiers, as when a file is generated
    // again.
    if (doc.msgId != r.SepaMsgId || doc.pmtInfId != r.SepaPmtInfId) {
        // On its own, never waiting: the remittance's own transaction holds nothing of this yet.
        db::TransactionOptions o;
        // If another transaction holds the row, the update fails at once with a message instead of
        // leaving the clerk waiting.
        o.wait = false;
        try {
            // Separate from the module's transaction so that a later rollback there does not lose
            // the identifiers. It must commit before that one updates the row, or it would meet
            // its lock.
            db::Transaction ids(dm.Sesion().Conexion(), o);
            db::Query q(ids, QStringLiteral("UPDATE REMESA SET SEPAMSGID = :MSGID, SEPAPMTINFID = :PMTINFID "
                                            "WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
            q.bindVariant("MSGID", doc.msgId.isEmpty() ? QVariant() : QVariant(doc.msgId));
            q.bindVariant("PMTINFID", doc.pmtInfId.isEmpty() ? QVariant() : QVariant(doc.pmtInfId));
            q.bind("EMPRESA", empresa).bind("CODIGO", r.Codigo);
            q.execute();
            ids.commit();
        } catch (const std::exception& e) {
            f.cancelWriting();
            MensajeError(kErrorFichero + TextoExcepcion(e));
            return false;
        }
        // Copied as soon as they are committed, so that a retry with the same dm after a later
        // failure builds the file with them.
        r.SepaMsgId = doc.msgId;
        r.SepaPmtInfId = doc.pmtInfId;
    }
    paso("identificado");
    // A confirmed remittance stays confirmed.
    const int estado = antes.Estado == 2 ? 2 : 1;
    // The module's own transaction: committing or rolling back below also takes or drops whatever
    // else is pending in it.
    db::Transaction& t = dm.Transaccion();
    try {
        db::Query q(t, QStringLiteral("UPDATE REMESA SET ESTADO = :ESTADO, FECHAIMPGEN = :FECHA, SEPAMSGID = :MSGID, "
                                      "SEPAPMTINFID = :PMTINFID WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO"));
        q.bind("ESTADO", estado).bind("FECHA", hoy);
        q.bindVariant("MSGID", doc.msgId.isEmpty() ? QVariant() : QVariant(doc.msgId));
        q.bindVariant("PMTINFID", doc.pmtInfId.isEmpty() ? QVariant() : QVariant(doc.pmtInfId));
        q.bind("EMPRESA", empresa).bind("CODIGO", r.Codigo);
        q.execute();
    } catch (const std::exception& e) {
        f.cancelWriting();
        if (t.isActive()) t.rollback();
        MensajeError(kErrorFichero + TextoExcepcion(e));
        return false;
    }
    paso("marcado");
    // Here the temporary file takes the final name. If that fails, the mark is still uncommitted
    // and the rollback removes it.
    if (!f.commit()) {
        const QString error = f.errorString();
        if (t.isActive()) t.rollback();
        MensajeError(kErrorFichero + QStringLiteral("No se ha podido escribir el fichero \"%1\": %2").arg(ruta, error));
        return false;
    }
    paso("en su sitio");
    try {
        t.commit();
    } catch (const std::exception& e) {
        if (t.isActive()) t.rollback();
        QFile::remove(ruta);
        MensajeError(kErrorFichero + QStringLiteral("No se ha podido marcar la remesa como generada; el fichero \"%1\" se ha eliminado.\r\n")
                                         .arg(ruta)
                     + TextoExcepcion(e));
        return false;
    }
    // The header in memory takes the state and date only after the commit, so after a failure they
    // still agree with the database.
    r.Estado = estado;
    r.FechaImpGen = hoy;
    r.SepaMsgId = doc.msgId;
    r.SepaPmtInfId = doc.pmtInfId;
    MensajeInformacion(QStringLiteral("La remesa ha sido generada."));
    return true;
}

// Works on a data module of its own, hence on what is stored and not on edits pending in another.
// Returns false without a message when the remittance does not exist.
bool GenerarRemesa(TContextoSesion& sesion, int codigo)
{
    TDMRemRemesa dm(sesion);
    try {
        if (!dm.AbreRemesa(codigo)) return false;
    } catch (const std::exception& e) {
        MensajeError(kErrorFichero + TextoExcepcion(e));
        return false;
    }
    const QString aviso = CompruebaRemesaGenerable(dm);
    if (!aviso.isEmpty()) {
        MensajeAviso(aviso);
        return false;
    }
    const TRemesaCabecera& r = dm.Remesa();
    // The identifiers are committed before the file is in place, so an attempt that failed after
    // that point also brings this question, with "?" when no generation date was recorded.
    if (!r.SepaMsgId.isEmpty()
        && !MensajePregunta(QStringLiteral("El fichero de esta remesa ya fue generado el %1.\r\n¿Desea generarlo de nuevo?")
                                .arg(r.FechaImpGen.isValid() ? r.FechaImpGen.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("?")),
                            2))
        return false;
    const QString ruta = Dialogos().saveFileName(QStringLiteral("Guardar fichero de la remesa"),
                                                 QStringLiteral("Remesa%1.xml").arg(codigo), QStringLiteral("Ficheros XML (*.xml)"));
    // An empty path means that the dialog was cancelled.
    if (ruta.isEmpty()) return false;
    // "Remesa12" becomes "Remesa12.xml", while a name that already has an extension, whichever it
    // is, stays as typed.
    return GeneraFicheroRemesa(dm, QFileInfo(ruta).suffix().isEmpty() ? ruta + QStringLiteral(".xml") : ruta);
}

} // namespace treasury
