#pragma once
// Remittance states, due-item kinds and the entry-date rules of payment instruments: their codes
// and texts, shared by treasury movements, remittances and instruments.
#include <QDate>
#include <QString>
#include <QVariant>

enum class TEstadoRemesa { erPendiente = 0, erGenerada = 1, erConfirmada = 2 };
enum class TTipoVencimiento { tvFactura = 0, tvFacturaRecibida = 1, tvGastosCobro = 2 };

// Field-less helper of the texts; a value outside the tables throws EVelmora with
// "Estado de remesa desconocido." or "Tipo de vencimiento desconocido.".
class TRemesaUtil {
public:
    static QString EstadoRemesaToString(TEstadoRemesa EstadoRemesa);
    static QString EstadoRemesaToString(int EstadoRemesa);
    static QString TipoVencimientoToString(TTipoVencimiento TipoVencimiento);
    static QString TipoVencimientoToString(int TipoVencimiento);
    // From the code "FAC", "REC" or "COB".
    static QString TipoVencimientoToString(const QString& codigo);
    static QString CodigoTipoVencimiento(TTipoVencimiento TipoVencimiento);
};
TTipoVencimiento StringToTipoVencimiento(const QString& codigo);

// Entry-date rule of a payment instrument (MEDIOPAGO.ASIENTOFECHA): 1 due date; 2 reception,
// else due date; 3 negotiation, else due date; any other (0, empty): negotiation, else
// reception, else due date. An invalid date counts as not set.
QDate FechaAsientoTesoreria(const QVariant& regla, const QDate& negociacion, const QDate& recepcion,
                            const QDate& vencimiento);
// The rule's text in the instruments list ("Fecha al asentar").
QString StrAsientoFecha(const QVariant& regla);
// The four rules offered by the instrument window, code and text, in the order shown.
struct TReglaAsientoFecha {
    int codigo;
    QString texto;
};
QList<TReglaAsientoFecha> ReglasAsientoFecha();
