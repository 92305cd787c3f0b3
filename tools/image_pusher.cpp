// image_push: uploads a memory image, starts it, and shows what the device
// sends until the user ends the program (or the port fails).
#include <iostream>

#include "Console.h"
#include "tool.h"
#include "uart_frames.h"

int main(int argc, char** argv) {
    const ToolSpec spec = {"useage: ./image_push.exe COMX resistor_addr 0xf0000000 program-o3lto.mem", {5},
                           kWaitAfterFailedOpen};
    return run_tool(argc, argv, spec, [](ToolArgs& args) -> ToolCommand {
        const uint32_t resistorAddr = args.hex(2);
        const uint32_t startAddr = args.hex(3);
        const char* portName = args.text(1);
        const char* imagePath = args.text(4);
        return [=](VySerialPort* port) {
            const uint8_t addr = address_byte(resistorAddr);
            std::cout << portName << " is opened!" << std::endl;
            std::cout << "File to be download: " << imagePath << std::endl;
            // An image the device does not hold whole is not started; one
            // that could not be opened sent nothing, and the start goes out.
            switch (boot_upload(port, addr, startAddr, imagePath)) {
            case Upload::Sent:
            case Upload::NotOpened: break;
            case Upload::NotWhole: return false;
            case Upload::PortFailed: return port_failed();
            }
            // The start address as given, not where the upload ended.
            uint8_t buf[5] = {};
            put_be32(buf + 1, startAddr);
            boot_exec(port, addr, buf);
            setConsoleColour(kColourBrightRed);
            return show_device_text(port);
        };
    });
}
