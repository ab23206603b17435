#pragma once
// Reading accounting facts by property name: one table per fact kind gives each published
// property its type and place, in place of run-time type information.
#include <QString>
#include <QVariant>
#include <span>

#include "accounting/RegistrosHechos.h"

enum class TipoCampoHecho { Int32, Bool8, Retencion, Fecha, Importe, Texto255, TextoRef };

struct CampoHecho {
    const char* nombre;
    TipoCampoHecho tipo;
    size_t offset;
};

// The published properties of a kind, in declaration order; empty for an unknown kind.
std::span<const CampoHecho> CamposHecho(uint32_t tipo);
// Record size of a kind; 0 for an unknown kind.
size_t TamanoHecho(uint32_t tipo);
// Class name of a kind ("TFacturaCliente"); empty for an unknown kind.
QString NombreClaseHecho(uint32_t tipo);
// The property of that name (case-insensitive, as the names are written in link files).
const CampoHecho* BuscaCampoHecho(uint32_t tipo, const QString& nombre);

// Fills the header of a fact of a kind and clears every field.
void InicializaHecho(THechoContable* hecho, THechoTipo tipo);
template <class T> void InicializaHecho(T& hecho, THechoTipo tipo) { InicializaHecho(&hecho.Hecho, tipo); }

// Value of a property: int, bool, the withholding enumerator name, a double day serial, a
// Currency (as QVariant::fromValue) or a text. Throws EVelmora for an unknown name.
QVariant PropValor(const THechoContable* hecho, const QString& propiedad);
// The value as text (Int32 decimal, "True"/"False", enumerator name, texts as stored, amounts
// and dates as numbers with the locale's decimal separator, no grouping, no trailing zeros).
// Never fails: the error text takes the place of the value.
QString PropValorAsString(const THechoContable* hecho, const QString& propiedad);
// Every property sorted by name: "Nombre: valor\r\n" each.
QString AsString(const THechoContable* hecho);

// Text255: the stored text (Windows-1252) and storing (cut to 255, characters outside the code
// page replaced by '?').
QString LeeTexto255(const VelTexto255& t);
void EscribeTexto255(VelTexto255& t, const QString& texto);
// TextRef: the caller's UTF-16 text; null reads as empty.
QString LeeTextoRef(VelTextoRef t);

// Windows-1252 conversions used by the 8-bit texts of the facts and the exports.
QString DesdeWindows1252(const char* bytes, qsizetype n);
QByteArray AWindows1252(const QString& texto);
