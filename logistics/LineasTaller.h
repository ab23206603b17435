#pragma once
// Line handling the workshop documents share (goods-received notes and repairs): the article a
// line takes by code or bar code, and putting a line in or out of the document's list.
#include <QList>
#include <QString>

#include "base/Currency.h"
#include "logistics/Articulos.h"

namespace logistics::taller {

// Article by code: description and the chosen price, then `calcula(linea)`; an unknown or blank
// code clears the line's article and leaves the rest.
template <class Linea, class Calcula>
void AsignaArticulo(const TArticulosTaller& articulos, Linea& l, int codigo, Currency TDatosArticulo::*precio,
                    Calcula calcula)
{
    const TDatosArticulo* a = codigo > 0 ? articulos.PorCodigo(codigo) : nullptr;
    if (!a) {
        l.ArtCodigo = 0;
        return;
    }
    l.ArtCodigo = codigo;
    l.Concepto = a->Descripcion;
    l.Precio = a->*precio;
    calcula(l);
}

// Article by exact bar code, handed to `asigna(linea, codigo)`; an unknown bar code is cleared.
template <class Linea, class Asigna>
void AsignaBarcode(const TArticulosTaller& articulos, Linea& l, const QString& barcode, Asigna asigna)
{
    const TDatosArticulo* a = articulos.PorBarcode(barcode);
    if (!a) {
        l.Barcode.clear();
        return;
    }
    l.Barcode = CodigoBarrasTecleado(barcode);
    asigna(l, a->Codigo);
}

// Replaces the line at `indice`, or appends it when the index is out of the list.
template <class Linea>
void PonLinea(QList<Linea>& lineas, const Linea& linea, int indice)
{
    if (indice >= 0 && indice < lineas.size()) lineas[indice] = linea;
    else lineas << linea;
}

// Removes the line at `indice`; false when there is none.
template <class Linea>
bool QuitaLinea(QList<Linea>& lineas, int indice)
{
    if (indice < 0 || indice >= lineas.size()) return false;
    lineas.removeAt(indice);
    return true;
}

} // namespace logistics::taller
