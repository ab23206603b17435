/*
 * Checks how the message objects own, default and copy their data, building them directly without
 * a reader. An interchange holds its messages through base pointers and can be moved but not
 * copy-constructed, while a concrete IFCSUM message copies as a value. The tests share no state,
 * so their order does not matter.
 */
#include "portmessages/VelEDIFACT_IFCSUM.h"
#include "portmessages/VelEDIFACT_IFTSTA.h"
#include "portmessages/VelEDIFACT_INVOIC.h"
#include "portmessages/VelEDIFACT_Intercambio.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// A message that records its own destruction.
struct MensajeContado : TEDIFACT_IFCSUM {
    explicit MensajeContado(int* destruidos) : destruidos_(destruidos) {}
    // Deleting through the base pointer gets here because the base destructor is virtual; the
    // counter must outlive the message.
    ~MensajeContado() override { ++*destruidos_; }
    int* destruidos_;
};

} // namespace

TEST(EdifactObjetos, InterchangeFreesEachMessageOnce)
{
    // Outside the inner block, so it is still alive when the messages are destroyed at the block's
    // end.
    int destruidos = 0;
    {
        TEDIFACT_Intercambio ic;
        for (int i = 0; i < 3; ++i) {
            auto& m = ic.Anade(std::make_unique<MensajeContado>(&destruidos));
            m.Ordenes.resize(2);
            m.Consignatario.cambiaContactos().resize(2);
        }
        TEDIFACT_Intercambio movido = std::move(ic);
        EXPECT_EQ(destruidos, 0);
        EXPECT_EQ(movido.Mensajes.size(), 3u);
    }
    // Both interchanges are gone by now; a message left unfreed would keep the count below 3.
    EXPECT_EQ(destruidos, 3);
}

TEST(EdifactObjetos, OwnershipIsInTheTypes)
{
    static_assert(!std::is_copy_constructible_v<TEDIFACT_Intercambio>);
    static_assert(std::is_nothrow_move_constructible_v<TEDIFACT_Intercambio>);
    static_assert(std::has_virtual_destructor_v<TEDIFACT_Mensaje>);
    static_assert(!std::is_copy_constructible_v<TEDIFACT_Mensaje>, "no slicing copies through the base");
    static_assert(std::is_copy_constructible_v<TEDIFACT_IFCSUM>);
}

TEST(EdifactObjetos, CreatedEmptyWithTheirParts)
{
    TEDIFACT_IFCSUM m;
    EXPECT_TRUE(m.Ordenes.empty());
    EXPECT_TRUE(m.Consignatario.Contactos().empty());
    // An empty optional keeps "not given" apart from every real value.
    EXPECT_FALSE(m.Funcion.has_value());
    EXPECT_FALSE(m.Tipo.has_value());
    EXPECT_EQ(m.Kg, 0);
    TEDIFACT_IFCSUM_Orden o;
    EXPECT_TRUE(o.Origen.Codigo().isEmpty());
    EXPECT_TRUE(o.Importe.isZero());
    TEDIFACT_IFTSTA s;
    EXPECT_TRUE(s.Ordenes.empty());
    TEDIFACT_INVOIC f;
    EXPECT_TRUE(f.Lineas.empty());
    EXPECT_FALSE(f.Fecha.isValid());
}

TEST(EdifactObjetos, EachListEntryIsADistinctObject)
{
    TEDIFACT_IFCSUM m;
    m.Ordenes.resize(2);
    m.Ordenes[0].Origen.setNombre("A");
    m.Ordenes[0].Origen.cambiaContactos().push_back({});
    EXPECT_TRUE(m.Ordenes[1].Origen.Nombre().isEmpty());
    EXPECT_TRUE(m.Ordenes[1].Origen.Contactos().empty());
    EXPECT_NE(&m.Ordenes[0].Origen, &m.Ordenes[0].Consignatario);

    TEDIFACT_INVOIC f;
    f.Lineas.resize(2);
    f.Lineas[0].Descripcion = "uno";
    EXPECT_TRUE(f.Lineas[1].Descripcion.isEmpty());

    // A copy of a message is independent of the original.
    TEDIFACT_IFCSUM copia = m;
    // A copied message shares its parties until one side writes, so this write must detach copia's
    // party and leave "A" in m.
    copia.Ordenes[0].Origen.setNombre("B");
    EXPECT_EQ(m.Ordenes[0].Origen.Nombre(), "A");
}
