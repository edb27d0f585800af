// The description of Color: written without a size block, compared exactly, each component
// labelled for editors and bounded to 0..1.
#include "core/Color.h"
#include "meta/MetaHelpers.h"

// Registers Color as four float members in the order r, g, b, a, together with the equivalence
// operation of the class itself. A local helper adds each member and then fills in its editor
// text, so the four calls differ just in storage, name, field and label.
MetaClassDescription *MetaClassRegistration<Color>::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Color>([](MetaClassDescription &description) {
        description.mFlags |= 6;
        static MetaOperationDescription equivalence;
        MetaHelpers::InstallOperation(description, equivalence, MetaOp_EquivalenceID, &Color::MetaOperation_Equivalence);

        auto component = [&description](MetaHelpers::MemberStorage<float> &storage, const char *name,
                                        float Color::*field, const char *label) {
            MetaMemberDescription &member =
                MetaHelpers::AddMember(description, storage, name, MetaHelpers::MemberOffset<Color>(field));
            member.mpDescription = label;
            member.mpMinValue = "0.0";
            member.mpMaxValue = "1.0";
        };
        // Static because the description still refers to these records after the lambda has
        // returned.
        static MetaHelpers::MemberStorage<float> r, g, b, a;
        component(r, "r", &Color::r, "Red");
        component(g, "g", &Color::g, "Green");
        component(b, "b", &Color::b, "Blue");
        component(a, "a", &Color::a, "Alpha");
    });
}
