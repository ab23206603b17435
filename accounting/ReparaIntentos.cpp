// The repair of an intent left behind, for every kind of document: above the posting of each
// kind, so none of them includes another.
#include "accounting/AsentarCobroFactura.h"
#include "accounting/AsentarConta.h"
#include "accounting/AsentarRemesas.h"

bool TAsentadorFacturas::repara(const TIntentoAsiento& i)
{
    Intento p;
    static_cast<TIntentoAsiento&>(p) = i;
    if (p.documento == u"MOV") {
        // A movement not stored (yet) keeps its intent.
        abreMovimiento(p.numero);
        if (cobro_.eof()) return false;
        return asientaMovimiento(p, cobro_, vencimientos_, {}, false, true).asiento1 > 0;
    }
    if (p.documento == u"COB") return TAsentadorCobroFactura(conexion_, empresa_).Repara(p) > 0;
    if (p.documento == u"REM") return TAsentadorRemesas(conexion_, empresa_).Repara(p) > 0;
    if (p.documento == u"FAC" || p.documento == u"REC" || p.documento == u"PAG") return asienta(p, true) > 0;
    return false;
}
