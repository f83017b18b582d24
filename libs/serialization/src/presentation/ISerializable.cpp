#include "presentation/ISerializable.h"

#include "EnumNameTable.h"

namespace sl {

const std::string ISerializable::C_BEHAVIOUR_TRAIT HX_NAME_TABLE_INIT = "IEX_BEHAVIOUR_TRAIT";

ISerializable::~ISerializable() = default;

void ISerializable::configure(const std::string&, BehaviourTraitsConstants, bool, unsigned int, unsigned int) {}

}  // namespace sl
