#include "app/ProgramStart.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "platform/Dialogs.h"
#include "platform/MessageBoxResponder.h"

int main(int argc, char** argv) {
    const app::ProgramStart start(argc, argv);
    platform::Dialogs::setResponder(std::make_shared<platform::MessageBoxResponder>());
    return core::App::_Main(core::EngineParts{});
}
