#pragma once
// A scripted KR-V9 for the scripted port: echoes every write and answers the model
// query, the link entries, the port command, the 1032-byte frames (sent in two writes)
// and the 20/23-byte frames the way the device does. Replies can be changed per kind
// and per occurrence, and every long frame received is kept for inspection.

#include "ScriptedPort.h"

#include <functional>
#include <map>
#include <string>

namespace krv9::test {

class ScriptedKrv9 {
public:
    // Reply per kind: MODEL, FLASH, E, FL, PORT, BE, PG, ED, SHORT. "" = echo only.
    std::map<std::string, std::string> replies = {
        {"MODEL", "OK"}, {"FLASH", "CT"}, {"E", "OK"},  {"FL", "OK"},    {"PORT", "OK"},
        {"BE", "BE"},    {"PG", "PG"},    {"ED", "ED"}, {"SHORT", "OK"},
    };
    // Optional: the reply for the n-th (1-based) unit of a kind; return nullopt-like
    // "\x01" to keep the default.
    std::function<std::string(const std::string& kind, int occurrence)> replyFor;
    int delayMs = 1;

    std::vector<Bytes> longFrames;         // every complete long frame, in order
    std::vector<std::string> textCommands; // every text command, without CR
    std::map<std::string, int> counts;     // units received per kind

    ScriptedPort::Responder Responder() {
        return [this](const Bytes& written, int) { return Answer(written); };
    }

    // The long frames of one command ("PG", "BE", "ED").
    std::vector<Bytes> Frames(const std::string& command) const {
        std::vector<Bytes> out;
        for (const Bytes& f : longFrames)
            if (f.size() > 3 && f[2] == command[0] && f[3] == command[1]) out.push_back(f);
        return out;
    }

private:
    std::string ReplyOf(const std::string& kind) {
        const int n = ++counts[kind];
        if (replyFor) {
            std::string r = replyFor(kind, n);
            if (r != "\x01") return r;
        }
        return replies[kind];
    }

    std::vector<ScriptedPort::Arrival> Answer(const Bytes& written) {
        Bytes out = written; // the echo
        auto add = [&out](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
        if (!pendingHalf_.empty()) {
            Bytes frame = pendingHalf_;
            frame.insert(frame.end(), written.begin(), written.end());
            pendingHalf_.clear();
            longFrames.push_back(frame);
            const std::string reply = ReplyOf(std::string{char(frame[2]), char(frame[3])});
            if (!reply.empty()) add(reply + "\r\n");
        } else if (written.size() == 512 && written[0] == 0xFF) {
            pendingHalf_ = written; // the rest of the frame follows in the next write
        } else if (written.size() == 20 || written.size() == 23) {
            const std::string reply = ReplyOf("SHORT");
            if (!reply.empty()) {
                add(reply + "\r\n");
                out.resize(out.size() + 16, 0);
            }
        } else {
            std::string text(written.begin(), written.end());
            if (!text.empty() && text.back() == '\r') text.pop_back();
            textCommands.push_back(text);
            if (text == "QX~KR-V9E") {
                const std::string reply = ReplyOf("MODEL");
                if (!reply.empty()) add("\r\n" + reply + "\r\n");
            } else if (text == "QX~FLASH") {
                const std::string reply = ReplyOf("FLASH");
                if (!reply.empty()) add(reply + "\r\n");
            } else if (text == "QX~E" || text == "FL") {
                const std::string reply = ReplyOf(text == "FL" ? "FL" : "E");
                if (!reply.empty()) {
                    add(reply + "\r\n");
                    out.resize(out.size() + 16, 0);
                }
            } else if (text.rfind("QX~P", 0) == 0) {
                const std::string reply = ReplyOf("PORT");
                if (!reply.empty()) add("\r\n" + reply + "\r\n");
            }
        }
        return {{out, delayMs}};
    }

    Bytes pendingHalf_;
};

} // namespace krv9::test
