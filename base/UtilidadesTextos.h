#pragma once
// Texts composed from parts: postal addresses, printable invoice codes, mail bodies,
// file names.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// a + separador + b when both are non-empty; else the non-empty one; else empty.
QString UneTextos(const QString& a, const QString& b, const QString& separador);

// "C/ Mayor, 5 esc. B pta. 3"
QString ComponeDireccion(const QString& tipoVia, const QString& via, const QString& numero,
                         const QString& escalera, const QString& puerta);
// "46900 Torrent (Valencia)"; the province is left out when it equals the town.
QString ComponePoblacion(const QString& codigoPostal, const QString& poblacion, const QString& provincia);
// Street line, CR LF, town line, CR LF, country in capitals; trimmed.
QString ComponeDireccionPostal(const QString& tipoVia, const QString& via, const QString& numero,
                               const QString& escalera, const QString& puerta, const QString& codigoPostal,
                               const QString& poblacion, const QString& provincia, const QString& pais);

// Where each part of an invoice code goes (the company's position settings).
enum PosicionCodigoFactura { PosicionVacia = 0, PosicionEjercicio = 1, PosicionSerie = 2, PosicionNumero = 3 };

// part(pos1) + sep1 + part(pos2) + sep2 + part(pos3): the year cut to its last
// `digitosEjercicio` characters, the series, the number padded with zeros to `digitosNumero`
// (never cut); a digit count below 1 leaves that part empty. 2021/T/00005, A-24000123.
QString FormatoCodigoFactura(int ano, const QString& serie, int64_t numero, int pos1, int pos2, int pos3,
                             const QString& separador1, const QString& separador2, int digitosEjercicio,
                             int digitosNumero);

// Body lines, then the signature lines; wrapped in <HTML><BODY> .. </BODY></HTML> for HTML.
QStringList ComponeCuerpoCorreo(const QStringList& cuerpo, const QStringList& firma, bool html);
QStringList ComponeCuerpoCorreoTexto(const QString& cuerpo, const QString& firma, bool html);

// Each of " * / : < > ? \ | replaced by "_".
QString NombreFicheroValido(const QString& texto);

bool EnteroEnLista(int valor, const QList<int>& lista);
