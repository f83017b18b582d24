#include "presentation/Message.h"

namespace sl {

Message::ReadCommand::~ReadCommand()
{
  if (mMessage != nullptr) {
    mMessage->StopReadCommand(this);
  }
}

Message::~Message() = default;

void Message::AssignTypeRepository(const hx::smart_ptr::SmartPtr<TypeRepository>& repository)
{
  mTypeRepository = repository;
}

}  // namespace sl
