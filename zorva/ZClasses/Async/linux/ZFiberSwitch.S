// Stack switch of the fibers (x86-64, System V). Saves MXCSR, the x87
// control word and the callee-saved registers below the return address on
// the running stack, stores the stack pointer, loads the other one and
// restores the same set from it.
//
//   void ZFiberSwitchStacks(void** saveStackPointer, void* loadStackPointer);
//
// Frame, from the stack pointer up: MXCSR (4 bytes), x87 control (2, then
// 2 unused), r12, r13, r14, r15, rbx, rbp, return address.
//
// The routine ends in an indirect jump, not ret: the return address belongs
// to the other stack, which ret would mispredict on every switch, and the
// target is loaded before the slow control-register loads so that the jump
// resolves early. A new fiber's stack is prepared to look like a switched-
// out one whose return address is ZFiberTrampoline, with its context in r12.

    .text

    .globl ZFiberSwitchStacks
    .hidden ZFiberSwitchStacks
    .type ZFiberSwitchStacks, @function
    .p2align 4
ZFiberSwitchStacks:
    .cfi_startproc
    leaq -0x38(%rsp), %rsp
    .cfi_adjust_cfa_offset 0x38
    stmxcsr (%rsp)
    fnstcw 0x4(%rsp)
    movq %r12, 0x8(%rsp)
    movq %r13, 0x10(%rsp)
    movq %r14, 0x18(%rsp)
    movq %r15, 0x20(%rsp)
    movq %rbx, 0x28(%rsp)
    movq %rbp, 0x30(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    movq 0x38(%rsp), %r8
    ldmxcsr (%rsp)
    fldcw 0x4(%rsp)
    movq 0x8(%rsp), %r12
    movq 0x10(%rsp), %r13
    movq 0x18(%rsp), %r14
    movq 0x20(%rsp), %r15
    movq 0x28(%rsp), %rbx
    movq 0x30(%rsp), %rbp
    leaq 0x40(%rsp), %rsp
    .cfi_adjust_cfa_offset -0x40
    jmpq *%r8
    .cfi_endproc
    .size ZFiberSwitchStacks, .-ZFiberSwitchStacks

// First code of every fiber: the bottom frame of its stack.
    .globl ZFiberTrampoline
    .hidden ZFiberTrampoline
    .type ZFiberTrampoline, @function
    .p2align 4
ZFiberTrampoline:
    .cfi_startproc
    .cfi_undefined %rip
    endbr64
    xorl %ebp, %ebp
    movq %r12, %rdi
    andq $-16, %rsp
    call ZFiberRun
    ud2
    .cfi_endproc
    .size ZFiberTrampoline, .-ZFiberTrampoline

    .section .note.GNU-stack,"",@progbits
