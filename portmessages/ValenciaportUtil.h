#pragma once
// Codes, display texts, element readers and writers and value conversions shared by
// the Valencia port messages and their users.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <string_view>

#include "base/Currency.h"
#include "xml/XmlElement.h"

// State of a received queue row.
enum TVpEstadoRecibido : int { vpRecibido = 0, vpPendiente, vpAsignado, vpCaducado, vpArchivado };
// State of a sent queue row.
enum TVpEstadoEnviado : int { vpGenerado = 0, vpEnviado };
// Message kind, written and read as the root element's name.
enum TVpTipoMensaje : int { vpDUT = 0, vpOE, vpOA, vpITD, vpACK };
// The header's Function code.
enum TVpFuncionMensaje : int {
    vpOriginal = 0, vpReplace, vpCancellation, vpChangeITD, vpChangeRelConf, vpChangeAccConf,
    vpChangeROIn, vpChangeAOIn, vpChangeROAOIn, vpChangeROOut, vpChangeAOOut, vpChangeROAOOut
};
enum TVpMapeadoCliente : int {
    vpClienteNinguno = 0, vpClienteContractingParty, vpClienteContainerProvider, vpClienteTransportOperator,
    vpClienteLogisticsOperator
};
enum TVpMapeadoReferencia : int { vpReferenciaNinguno = 0, vpReferenciaCliente, vpReferenciaTransitario };

namespace ValenciaportUtil {

// How the element readers treat a missing element: Estricta raises, Tolerante gives
// nothing. Every parse says which one it wants; there is no process-wide switch.
enum class Lectura { Tolerante, Estricta };

// --- codes and texts (exact, case-sensitive) ---
QString EstadoRecibidoToString(int estado);
QString EstadoEnviadoToString(int estado);
int EstadoRecibidoToInteger(TVpEstadoRecibido estado);
int EstadoEnviadoToInteger(TVpEstadoEnviado estado);
TVpEstadoRecibido IntegerToEstadoRecibido(int valor);

QString TipoMensajeToString(TVpTipoMensaje tipo);
TVpTipoMensaje StringToTipoMensaje(const QString& raiz);

QString FuncionMensajeToString(TVpFuncionMensaje funcion);
TVpFuncionMensaje StringToFuncionMensaje(const QString& codigo);
QString FuncionMensajeToTexto(TVpFuncionMensaje funcion);
// Display text of a header function code; never fails.
QString TextoFuncionMensaje(const QString& codigo);

// The trip movement code ("Export", "Import", "Transb", "Trasla", "CanExp") of an
// OperationType code.
QString OperationTypeToMovimientoCodigo(const QString& operationType);
bool EsMerchantHaulage(const QString& transportType);

// --- conversions ---
// Date-times read from messages are UTC instants (Qt::UTC); a null QDateTime is the
// empty date. Writing takes the value as a wall-clock time in `zona` (the machine's
// zone unless given) when it is a local time, or converts the instant into `zona`.
QString DateTimeToXML(const QDateTime& valor, const QTimeZone& zona = QTimeZone::systemTimeZone());
QDateTime XMLToDateTime(const QString& texto);
// The instant of a wall-clock time of `zona`, as UTC. A time inside a daylight-saving
// gap takes the offset in force before the gap; a repeated time takes its first
// occurrence.
QDateTime HoraLocalToUTC(const QDateTime& local, const QTimeZone& zona = QTimeZone::systemTimeZone());
// True when the date is later than the zero date (30 December 1899, 00:00).
bool FechaPositiva(const QDateTime& valor);

// "true" and "1" are true; anything else is false.
bool XMLToBoolean(const QString& texto);
// "true"/"false" in any letter case, or a number (0 false, any other true); else false.
bool XMLToBooleanAmplio(const QString& texto);
Currency XMLToCurrency(const QString& texto);
Currency XMLToCurrencyDef(const QString& texto, Currency porDefecto);
QString CurrencyToXML(Currency valor);
// A decimal integer text; `porDefecto` when empty or not an integer.
int XMLToIntegerDef(const QString& texto, int porDefecto);
// Removes blanks and control characters at both ends.
QString Recorta(const QString& texto);

// --- element readers ---
XmlElement NodoHijo(XmlElement nodo, std::string_view nombre, Lectura modo);
QString TextoNodo(XmlElement nodo, std::string_view nombre, Lectura modo);
XmlElement BuscaNodoGrupo(XmlElement nodo, std::string_view grupo, std::string_view clave, const QString& valor,
                          Lectura modo);
QString TextoNodoGrupo(XmlElement nodo, std::string_view grupo, std::string_view clave, const QString& valor,
                       std::string_view campo, Lectura modo);
QString TextoGrupoNodos(XmlElement nodo, std::string_view nombre, Lectura modo, const QString& separador = QStringLiteral(", "));

// --- element writers ---
// Adds the element only when the text is not empty; `maximo` > 0 cuts the text first.
XmlElement NodoNuevoTexto(XmlElement nodo, const QString& nombre, const QString& texto, int maximo = 0);
XmlElement NodoNuevoFecha(XmlElement nodo, const QString& nombre, const QDateTime& fecha,
                          const QTimeZone& zona = QTimeZone::systemTimeZone());
// Names at even places, texts at odd places; nothing is added when the last text is empty.
XmlElement NodoNuevoHijo(XmlElement nodo, const QString& nombre, const QStringList& paresNombreTexto);

} // namespace ValenciaportUtil
