#include "tests/win32/AbiProbe.h"

namespace probe {

namespace {

constexpr uint32_t kEsiMark = 0x5E5E5E5Eu;
constexpr uint32_t kEdiMark = 0xD1D1D1D1u;

}  // namespace

}  // namespace probe

// cdecl: void probe_call(fn, args, count, ecx, misalign, out)
//   8(%ebp) fn, 12 args, 16 count, 20 ecx, 24 misalign, 28 out;
//   out[0] EAX, out[1] EDX, out[2] the ESP difference, out[3] ESI, out[4] EDI.
// EBX keeps the ESP the call must return to (callee-saved, so a correct callee leaves it
// alone); ESI and EDI carry marks to show that the callee preserved them; EBP gets us
// back whatever the callee did to ESP.
asm(R"(
    .text
    .globl _probe_call
_probe_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    andl $-16, %esp
    subl 24(%ebp), %esp
    movl %esp, %ebx
    movl 16(%ebp), %ecx
    movl 12(%ebp), %esi
1:
    testl %ecx, %ecx
    jz 2f
    pushl -4(%esi,%ecx,4)
    decl %ecx
    jmp 1b
2:
    movl $0x5E5E5E5E, %esi
    movl $0xD1D1D1D1, %edi
    movl 20(%ebp), %ecx
    call *8(%ebp)
    movl %esp, %ecx
    subl %ebx, %ecx
    pushl %eax
    movl 28(%ebp), %eax
    movl %ecx, 8(%eax)
    movl %edx, 4(%eax)
    movl %esi, 12(%eax)
    movl %edi, 16(%eax)
    popl %ecx
    movl %ecx, 0(%eax)
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

extern "C" void probe_call(const void* fn, const uint32_t* args, uint32_t count, uint32_t ecx,
                           uint32_t misalign, uint32_t* out);

namespace probe {

ProbeResult Call(const void* fn, const std::vector<uint32_t>& args, uint32_t ecx,
                 uint32_t misalign) {
  uint32_t out[5] = {};
  probe_call(fn, args.data(), static_cast<uint32_t>(args.size()), ecx, misalign & 15u, out);
  return ProbeResult{out[0], out[1], static_cast<int32_t>(out[2]), out[3] == kEsiMark,
                     out[4] == kEdiMark};
}

}  // namespace probe
