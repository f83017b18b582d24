#include "domainmodel/Configuration.h"

namespace application::dm {

Configuration::~Configuration() = default;

void Configuration::onCreationDone() { DomainObjectTraits<LocalObject>::onCreationDone(); }

void Configuration::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

}  // namespace application::dm
