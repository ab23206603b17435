#pragma once
// Shared routines of the Portic messages: the queue states, message kinds and
// functions with their codes and texts, the EDI and XML Schema date readers,
// amounts, and small readers and writers of XML nodes by name.
//
// Date-times are QDateTime. EDI texts carry local wall-clock values and give
// Qt::LocalTime values; XML Schema texts denote instants and give Qt::UTC
// values. The zero date-time is 30 December 1899 00:00 (FechaCero).
#include "base/Currency.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <pugixml.hpp>

namespace PorticUtil {

enum class TPtEstadoRecibido { Recibido = 0, Pendiente = 1, Asignado = 2, Caducado = 3, Archivado = 4 };
enum class TPtEstadoEnviado { Generado = 0 };
enum class TPtTipoMensaje { COPARNE01 = 0, IFTMINE03 = 1, IFTMIN2I05 = 2, APERAK = 3, Acknowledgment = 4, IFTMINT03 = 5 };
enum class TPtFuncionMensaje { Original = 0, Sustitucion = 1, Cancelacion = 2 };

// Strict reading switch of the process: while true a missing node raises.
bool NodosObligatorios();
void setNodosObligatorios(bool value);

// Out-of-range states give an empty text.
QString EstadoRecibidoToString(TPtEstadoRecibido estado);
QString EstadoRecibidoToString(qint32 estado);
qint32 EstadoRecibidoToInteger(TPtEstadoRecibido estado);
TPtEstadoRecibido IntegerToEstadoRecibido(qint32 valor);
qint32 EstadoEnviadoToInteger(TPtEstadoEnviado estado);

QString TipoMensajeToString(TPtTipoMensaje tipo);
TPtTipoMensaje StringToTipoMensaje(const QString& texto); // raises on unknown roots
QString FuncionMensajeToCodigo(TPtFuncionMensaje funcion);
TPtFuncionMensaje CodigoToFuncionMensaje(const QString& codigo); // raises on unknown codes
QString FuncionMensajeToTexto(TPtFuncionMensaje funcion);
QString TextoFuncionMensaje(const QString& codigo);

// Blanks and control characters removed at both ends.
QString Recorta(const QString& texto);

// Raises PorticError(mensaje) while NodosObligatorios is on.
void ErrorNodo(const QString& mensaje);

QDateTime FechaCero();
// Reads HHMM, CCYYMMDD (also with eight more characters), YYMMDDHHMM,
// CCYYMMDDHHMM or CCYYMMDDHHMMSS into d; any other text makes d zero.
void FechaEDIToDateTime(const QString& texto, QDateTime& d);
QDateTime FechaEDI(const QString& texto);
QString DateTimeToFechaEDI(const QDateTime& d);

QString DateTimeToXSDateTime(const QDateTime& d);
QDateTime HoraLocalToUTC(const QDateTime& d);
QDateTime XSDateTimeToDateTime(const QString& texto); // empty or unreadable: zero

Currency TextoToImporte(const QString& texto); // raises on text that is not a "." decimal

// Node readers: lookups by exact name that never create nodes. A null node
// (below a missing group) reads as missing.
QString NodoTexto(pugi::xml_node nodo, const QString& nombre);
pugi::xml_node NodoHijo(pugi::xml_node nodo, const QString& nombre);
pugi::xml_node NodoGrupoConValor(pugi::xml_node nodo, const QString& grupo, const QString& hijo, const QString& valor);
QString TextoGrupoNodos(pugi::xml_node nodo, const QString& nombre, const QString& separador);

// Node writers.
void NodoNuevoHijoTexto(pugi::xml_node nodo, const QString& nombre, const QString& texto);
void NodoNuevoHijoTextoMax(pugi::xml_node nodo, const QString& nombre, const QString& texto, int longitudMaxima);
void NodoNuevoHijoFecha(pugi::xml_node nodo, const QString& nombre, const QDateTime& fecha);
void NodoNuevoHijo(pugi::xml_node nodo, const QString& nombre, const QStringList& paresNombreTexto);

} // namespace PorticUtil
