/*
 * Builds a complete IFCSUM interchange as one string, with every value derived from message and
 * consignment numbers, so equal arguments give equal bytes. intercambioIFCSUM writes the envelope
 * and calls anadeMensaje for each message, which appends its segments through the party and date
 * helpers. The helpers append to the shared string without ending the segment; the caller does
 * that and counts it. Text is in single-byte ISO 8859-1, as the UNOC in the header declares.
 */
#pragma once
// Test interchanges for the EDIFACT benchmarks: IFCSUM orders as a customer sends them, with
// unique document numbers, batches and references, and parties drawn from a few hundred
// customers' address books.
#include <cstdint>
#include <cstdio>
#include <string>

namespace edifactbench {

inline void anadeNumero(std::string& t, uint64_t n) { t += std::to_string(n); }

// Folds n to k = n % cuantos, so the same party comes back with the same name and address. With n
// = 301 and cuantos = 300, k is 1: Calle 1, Nave 2, 46500 Sagunto.
inline void anadeParte(std::string& t, const char* calificador, uint32_t n, uint32_t cuantos)
{
    const uint32_t k = n % cuantos;
    // Cities and postcodes share an index, so both arrays must keep the same order and length.
    // Literals are split after a hex escape because the escape would swallow any following hex
    // digits.
    static const char* const ciudades[] = {"Valencia", "Sagunto", "Riba-roja de T\xFA" "ria", "Madrid", "Zaragoza",
                                           "Alicante", "Castell\xF3" "n", "Barcelona"};
    static const char* const cps[] = {"46001", "46500", "46190", "28001", "50001", "03001", "12001", "08001"};
    t += "NAD+";
    t += calificador;
    t += '+';
    t += calificador;
    anadeNumero(t, k);
    t += "::92++";
    // The question mark releases the next character, so the apostrophe and plus sign stay part of
    // the name.
    static const char* const nombres[] = {"Transportes Pe\xF1\xEDscola S.L.", "Log\xEDstica O?'Neil", "Frutas Ribera SA",
                                          "Cer\xE1micas Onda", "Muebles Sur?+Norte", "Qu\xEDmica Levante"};
    t += nombres[k % 6];
    t += ' ';
    anadeNumero(t, k);
    t += "+Calle ";
    anadeNumero(t, k);
    t += ":Nave ";
    anadeNumero(t, k % 17 + 1);
    t += '+';
    t += ciudades[k % 8];
    t += "++";
    t += cps[k % 8];
    t += "+ES";
}

inline void anadeFecha(std::string& t, const char* calificador, uint32_t n)
{
    char b[64];
    // Every n gives a valid moment in May: day 1 to 28, hour 0 to 23, minute 0, 15, 30 or 45. For
    // n = 30 it writes 202405030630.
    std::snprintf(b, sizeof b, "DTM+%s:202405%02u%02u%02u:203", calificador, n % 28 + 1, n % 24, (n * 7) % 4 * 15);
    t += b;
}

// One IFCSUM message with `envios` consignments, number `n` (from 1).
inline void anadeMensaje(std::string& t, uint32_t n, int envios)
{
    const std::string id = std::to_string(n);
    int segmentos = 0;
    // Must run exactly once per segment, since UNT states the resulting count.
    const auto fin = [&] {
        ++segmentos;
        t += "'\r\n";
    };
    t += "UNH+" + id + "+IFCSUM:D:96A:UN";
    fin();
    t += "BGM+630+ORD-2024-" + id + (n % 11 == 0 ? "+5" : "+9");
    fin();
    t += n % 3 == 0 ? "FTX+SIN+++Cargar por muelle 3?+ llamar antes:Fr\xE1" "gil" : "FTX+SIN+++Entrega de ma\xF1" "ana";
    fin();
    t += "RFF+AAJ:WQN" + id;
    fin();
    anadeFecha(t, "171", n);
    fin();
    t += "TDT+20+1+3++31";
    fin();
    t += "MEA+AAE+G+KGM:" + std::to_string(n % 24000 + 500) + ".5";
    fin();
    anadeParte(t, "CZ", n, 300);
    fin();
    t += "CTA+IC+JG:Juan Garc\xED" "a";
    fin();
    t += "COM+96300" + std::to_string(n % 10000) + ":TE";
    fin();
    t += "COM+96301" + std::to_string(n % 10000) + ":FX";
    fin();
    anadeParte(t, "CA", n / 7, 40);
    fin();
    t += "LOC+141+MUELLE " + std::to_string(n % 12 + 1);
    fin();
    for (int k = 1; k <= envios; ++k) {
        const std::string s = std::to_string(k);
        // With up to five consignments m never repeats between messages: message 1 uses 6 to 10,
        // message 2 uses 11 to 15.
        const uint32_t m = n * 5 + uint32_t(k);
        t += "CNI+" + s + "+LOTE-" + id + "-" + s + ":9";
        fin();
        t += "RFF+ON:REF-" + id + "-" + s;
        fin();
        anadeFecha(t, "186", m);
        fin();
        anadeFecha(t, "2", m + 1);
        fin();
        t += "TPL+3";
        fin();
        t += "CUX+2:EUR";
        fin();
        t += "MOA+104:" + std::to_string(m % 5000 + 100) + ".56";
        fin();
        t += "MEA+AAE+G+KGM:" + std::to_string(m % 20000 + 10);
        fin();
        t += "GID+" + std::to_string(m % 30 + 1) + "+" + std::to_string(m % 30 + 1) + ":CT::6:CARTONES+:PAL";
        fin();
        t += "DIM+1+CMT:120:80:" + std::to_string(m % 150 + 50);
        fin();
        anadeParte(t, "SF", m / 3, 200);
        fin();
        anadeParte(t, "CN", m, 2000);
        fin();
    }
    // UNT is not counted yet, hence the one added. Five consignments give 13 + 5 * 12 + 1 = 74.
    t += "UNT+" + std::to_string(segmentos + 1) + "+" + id; // UNH and UNT included
    fin();
}

// An interchange of `mensajes` messages of `envios` consignments each, segments on lines of
// their own (CR LF) after a UNA.
inline std::string intercambioIFCSUM(uint32_t mensajes, int envios)
{
    std::string t = "UNA:+.? '\r\nUNB+UNOC:3+CLIENTE01:ZZ+VELMORA:ZZ+240510:0830+ICR0001'\r\n";
    t.reserve(size_t(mensajes) * size_t(envios) * 480 + 1024);
    for (uint32_t n = 1; n <= mensajes; ++n) anadeMensaje(t, n, envios);
    // The trailer repeats the message count and the control reference of the UNB; both must agree
    // with what precedes.
    t += "UNZ+" + std::to_string(mensajes) + "+ICR0001'\r\n";
    return t;
}

} // namespace edifactbench
